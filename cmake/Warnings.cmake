# Every target of the project compiles with these warnings; the tree keeps
# them clean.
add_compile_options(-Wall -Wextra -Wpedantic)
