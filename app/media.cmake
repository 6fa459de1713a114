# kvr_media: the movie and MP3 decoders of the game program. They need only
# FFmpeg, mpg123 and the game-data library (no SDL), so the fuzzing build
# can include this file and build them too.
kvr_find(ffmpeg mpg123)
set(KVR_MEDIA_SOURCES ${CMAKE_CURRENT_LIST_DIR}/video.cpp ${CMAKE_CURRENT_LIST_DIR}/mp3.cpp)
add_library(kvr_media STATIC ${KVR_MEDIA_SOURCES})
target_include_directories(kvr_media PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kvr_media PUBLIC kvr_gamedata PRIVATE PkgConfig::FFMPEG PkgConfig::MPG123)
