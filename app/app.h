// The game program's one application object: it owns everything the running
// game uses (options, random generator, game data, window, renderer,
// profiles, screen state, input script), starts it all up, runs the frame
// loop on the letterboxed logical canvas and shuts it down in reverse.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <SDL3/SDL_events.h>
#include <SDL3/SDL_joystick.h>
#include <SDL3/SDL_video.h>
#include <glm/vec2.hpp>

#include "app/audio.h"
#include "app/options.h"
#include "app/question_panel.h"
#include "app/script_runner.h"
#include "app/video.h"
#include "gamedata/dfm.h"
#include "gamedata/exe_strings.h"
#include "gamedata/fs.h"
#include "gamedata/mapdata.h"
#include "gamedata/sorubank.h"
#include "gamedata/userdata.h"
#include "gamedata/vdd.h"
#include "render/renderer.h"
#include "render/text.h"
#include "scene/scene.h"
#include "sim/quiz.h"
#include "sim/traffic.h"

namespace kvr {

class App {
public:
    enum class Screen { Title, Help, DriverList, NewDriver, Main, MapSelect, Loading, Game, Playlist };
    using Step = ScriptStep;

    // Stores the options and seeds `rng` (from the random device when the
    // seed option is 0); opens nothing.
    explicit App(Options options);
    // Shuts down whatever start-up made, in reverse order; also after a
    // failed start-up.
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Start-up: game data, save folder and profiles, the input script, SDL,
    // window and renderer. False (with the reason logged) when it failed.
    bool init();
    // init, then the frame loop until `quit`; 1 when start-up failed, else
    // `exit_code`.
    int run();
    // One frame's update and drawing (also drawn with dt 0 by the script).
    void frame(double dt);
    // Hands the window's frame to the screen: the renderer ends the window
    // frame, and an OpenGL window is swapped.
    void present();
    // One event: quit, the graphics keys F7 to F11, and the routing of keys,
    // text, clicks and the wheel to the current screen.
    void handle(const SDL_Event& event);
    // Whether a quit request (a closed window, SIGTERM) waits among the
    // pending events, which stay queued for the loop; false before SDL's
    // window is up.
    bool quit_pending() const;
    // The window and graphics keys (F7 to F11), on every screen; false for
    // any other key.
    bool graphics_key(SDL_Keycode key);
    // Fits a canvas of lw x lh into the window: sets `logical_size`,
    // `view_pos`, `view_size` and the renderer's viewport.
    void compute_viewport(int lw, int lh);
    // Window coordinates (points) to coordinates of the last frame's canvas.
    glm::vec2 to_logical(float x, float y) const;

    // Reads the --script file into the runner and makes the --shots folder.
    // Throws when either fails.
    void load_script();
    // Runs the due script steps; a quit or a failure ends the loop (status 3
    // for a failure).
    void run_script(double dt);
    // The letterboxed canvas of the last drawn frame as <shots>/<name>.png;
    // nothing without --shots.
    void screenshot(const std::string& name);

    // The name of a screen as script conditions write it.
    static const char* screen_name(Screen screen);

    // Opens the sound output unless --mute; without a device sound stays off.
    void start_audio();

    // Loops a game-relative music file at gain 0.6 in place of the current
    // music. A file that is not there keeps the current music; one that
    // cannot be decoded leaves silence.
    void play_music(const std::string& name);
    // Plays the clip folder\file once and gives its length in seconds, the
    // game's timing for speech (0 when the file is not there).
    double speech(const std::string& folder, const std::string& file);
    // speech of a clip of sesler\<folder> numbered 1 to count, the number
    // drawn from `rng`: letter d and number 7 give d007.wav.
    double speech_random(const std::string& folder, char letter, int count);
    // Stops any running movie and starts a game-relative one, its picture
    // made into `movie_texture` and, with sound and an open device, its sound
    // track started once. False when the file is not there or cannot be
    // opened.
    bool start_movie(const std::string& name, bool with_sound);
    // Advances the movie clock and uploads a newer picture.
    void movie_tick(double dt);
    // Stops the movie, its sound and releases its texture; safe when none runs.
    void stop_movie();
    // The movie's picture over a rectangle of the canvas inside the 2-D pass;
    // nothing when no movie runs.
    void draw_movie(float x, float y, float w, float h);

    // Menus. menu_load runs once at the end of start-up and shows Title;
    // goto_screen switches screens (screen_time back to 0, the Main
    // screen's information box closed); message_box shows the modal box
    // until a key or click closes it.
    void menu_load();
    void goto_screen(Screen next);
    void message_box(std::string text, std::string title);
    // A game-relative picture as a cached texture, optionally with the
    // bottom-left pixel's colour made transparent; null when unavailable
    // (looked for and reported once per run).
    const Texture* image(const std::string& path, bool keyed);
    // Draws the current menu screen on the 1024x768 canvas.
    void menu_draw();
    // Draws the Loading and Game screens (the world, then the HUD on the
    // 800x600 canvas).
    void game_draw();
    // The game screen's update of one frame.
    void game_update(double dt);

    // Menu drawing operations. glyph: frame `index` of a form button's
    // glyph strip of `count` frames, cached; null when unavailable.
    // draw_bar: a filled bar with a centred text. draw_button: a form
    // button at its form position plus the screen's origin; hit_button
    // whether a point lies on it (left and top edges inside).
    const Texture* glyph(const std::string& name, int index, int count);
    void draw_bar(float x, float y, float w, float h, const std::string& label, glm::vec3 background,
                  glm::vec3 colour, TextRenderer::Font font);
    void draw_button(const DfmObject& component, glm::vec2 origin, bool enabled);
    bool hit_button(const DfmObject& component, glm::vec2 origin, glm::vec2 point) const;
    // Menu input, also called by the input script.
    void menu_key(SDL_Keycode key);
    void menu_text(const std::string& text);
    void menu_click(glm::vec2 point, bool right);
    void menu_wheel(float steps);
    // Clicks on Main and MapSelect; the selected row of the driver list
    // logged in; the NewDriver form made a driver; the driver logged out.
    void main_click(glm::vec2 point);
    void log_in_selected();
    void create_driver();
    void log_out();
    // Writes the logged-in driver into `profiles` and the profiles file. A
    // failure keeps the old file and sets `save_failed`, which the next
    // save that succeeds clears again.
    void save_profile();
    // Opens the message box of a failed save that is still due, unless
    // another box is open; menu_draw calls it on the menu screens, so the
    // box never covers the Loading or Game screen.
    void show_save_failure();
    // Starts map n when the licence quiz was passed in this run, else tells
    // the player to take it first.
    void try_start_map(int n);
    // Begins map n: its Loading screen and then the drive (see below).
    void start_map(int n);
    // The licence quiz on the Main screen: a new round, the rectangle of an
    // answer line (display position 0 to 2; empty without a round or line)
    // and the answer of a display position.
    void start_quiz();
    std::optional<glm::vec4> quiz_line_rect(int position) const;
    void quiz_click(int position);
    // One car of the title animation: picture maps\arabaNN.bmp, offset x.
    struct TitleCar {
        int picture = 1;
        float x = 0;
    };

    // The music playlist and its editor, the Playlist screen. The active
    // playlist comes from playlist.m3u of the save folder (else the game's
    // own); the editor builds a new list from the folders it browses and
    // saves it there.
    struct PlEditor {
        std::filesystem::path dir;         // the browsed folder
        std::vector<std::string> folders;  // its sub-folders, ".." first
        std::vector<std::string> files;    // its MP3 files
        std::vector<std::string> list;     // the list being edited
        int folder_sel = -1, file_sel = -1, list_sel = -1;  // selected rows, -1 none
        float folder_scroll = 0, file_scroll = 0, list_scroll = 0;  // first visible rows
        double last_click_time = -1.0;     // `clock` at the previous click
        glm::vec2 last_click_pos{0, 0};    // the previous click on the canvas
        // Lists `dir` again: its folders and MP3 files, sorted, nothing selected.
        void scan();
    };
    // Reads the active playlist: the save folder's playlist.m3u, else the
    // game's own (Windows-1254), else none.
    void playlist_load();
    // Saves the editor's list as the save folder's playlist.m3u and makes it
    // the active playlist; false (the earlier file kept) when it failed.
    bool playlist_save();
    // The music file of a playlist entry: an absolute path, a game-relative
    // one, or a file of the game's playlist folder with the entry's last
    // name. Nothing when none exists or it is not a regular file.
    std::optional<std::filesystem::path> track_path(const std::string& entry) const;
    // Opens the editor on a copy of the active playlist.
    void playlist_open();
    // The editor's window on the 1024x768 canvas.
    void playlist_draw();
    // Scrolls the list under the pointer.
    void playlist_wheel(float steps);
    // A click on the editor: rows, double clicks and the buttons.
    void playlist_click(glm::vec2 point, bool right);

    PlEditor editor;
    // One drive: map start, loading, ending and the way back to the menus.
    // start_map throws std::out_of_range for a map number outside maps.json
    // (after setting map_index and load_index, before anything else).
    // Builds the scene and simulation of the map and resets the per-map
    // state; throws what its steps throw.
    void load_map(int map);
    // The Loading screen's step: builds the map 0.1 s in, shows the Game
    // screen once it exists and the shortest loading time has passed; a
    // failure is the box "Hata" and the Main screen.
    void loading_step();
    // The head-up display on the 800x600 canvas of the Game screen.
    void draw_hud();
    void map_end();
    void close_report();
    void exit_to_menu();
    int session_total() const;
    // The frame's driving input from the held keys or the joystick.
    DriveInput drive_input() const;
    // The positional looping sounds and the pedestrian warning.
    void world_sounds();
    // One frame of automatic driving along the road graph.
    void autodrive_step();
    // Draws the world once more from eye towards target and takes the
    // screenshot `name`.
    void camera_shot(glm::vec3 eye, glm::vec3 target, const std::string& name);
    // The player's car body; null without a simulation or without a car in
    // the player's slot.
    const OdeCar* player_body() const;
    // The question panel over the game screen: a heading and clickable
    // rows, for a traffic question about a sign, a car or a pedestrian, or
    // for a menu question (the exit question, the end-of-map choices).
    // Opening a question replaces the whole panel.
    struct QuestionPanel {
        bool open = false;
        int kind = 0;  // kSignQuestion, kViolatorQuestion or kMenuQuestion
        std::string title;  // wrapped with wrap60 when drawn
        std::vector<std::string> lines;  // one clickable row each, never wrapped
        // Per row: 0 not an answer; traffic questions: the shown answer + 1
        // (1 the right one); menu questions: 1 onward, 2 continue, 3 leave.
        std::vector<int> tags;
        int weight = 1;    // a sign question's weight: a right answer scores 20 x weight
        int violator = 0;  // the Rules::Violator asked about; 5 for a pedestrian
        int question = 0;  // the number of the sign question asked
    };
    static constexpr int kSignQuestion = 0;
    static constexpr int kViolatorQuestion = 1;
    static constexpr int kMenuQuestion = 2;
    // The rectangles of the panel's rows on the 800x600 game canvas.
    std::vector<PanelRect> panel_line_rects() const;
    // A click on the game canvas: an answer row of the open panel, else
    // (paused, no menu question) the sign, car or pedestrian under it opens
    // its question. Nothing on other screens, under the report or while a
    // speech plays.
    void game_click(glm::vec2 point, glm::vec2 second);
    // The question of sign i of the map, of car i and of pedestrian i of the
    // simulation; nothing when there is none to ask.
    void open_sign_question(int sign);
    void open_violator_question(int car);
    void open_pedestrian_question(int pedestrian);
    // Carries out the answer row with this tag of the open panel.
    void answer(int tag);
    // For scripts: pauses the game when it runs, opens the question of the
    // nearest unanswered sign on screen and clicks its right or a wrong
    // answer. Throws std::runtime_error when no sign is on screen or the
    // click opened no question.
    void signclick(bool right);
    bool question_panel_open() const;
    void draw_question_panel();
    // A cutscene over the game screen: its car's silent movie and its three
    // clips queued (kind 1 a failed map, 4 the second map, 7 the last map;
    // the clips of sesler\<folder> begin with `prefix`).
    void start_cutscene(int kind, const std::string& folder, char prefix);
    // The exit question (true) or the end-of-map choices (false).
    void open_menu_question(bool exit);
    // Opens a web address for the player; SDL's URL opening when empty.
    std::function<void(const std::string&)> open_url;
    QuestionPanel panel;

    // The current movie: its decoder, texture (handle 0 when none), last
    // picture, clock and sound track (null when none).
    Video video;
    Texture movie_texture;
    Image movie_image;
    double movie_time = 0;
    bool movie_playing = false;
    std::unique_ptr<Audio::Voice> movie_voice;
    Options options;
    SDL_Window* window = nullptr;
    SDL_GLContext gl_context = nullptr;  // stays null on Vulkan
    glm::ivec2 pixel_size{1024, 768};    // the window's size in pixels
    glm::ivec2 view_pos{0, 0};           // the letterboxed canvas, pixels from the left and bottom
    glm::ivec2 view_size{1024, 768};
    glm::ivec2 logical_size{1024, 768};  // the canvas of the current screen
    bool quit = false;
    int exit_code = 0;
    std::mt19937 rng;
    std::unique_ptr<GameFs> fs;
    VddNode vdd;
    std::vector<Question> questions;
    std::vector<MapData> maps;
    std::unique_ptr<ExeStrings> exe;
    DfmObject form;  // the form "TGIRISFORM"
    std::unique_ptr<Renderer> renderer;
    TextRenderer text;
    Audio audio;
    std::filesystem::path profiles_path;  // the save folder's UserData.dat
    std::vector<Profile> profiles;
    std::optional<Profile> profile;  // the logged-in driver
    int pass_mark = 8;
    bool quiz_passed = false;
    Screen screen = Screen::Title;
    double screen_time = 0;      // seconds on the current screen
    bool overlay = false;        // the Main screen's information box is open
    std::string message_text;    // the message box, shown while not empty
    std::string message_title;
    bool save_failed = false;    // the last save failed; its box is still to be shown
    std::string form_prompt;     // the hint line of the NewDriver screen
    // Cache of image and glyph; null values record pictures that failed.
    std::map<std::string, const Texture*> menu_textures;
    glm::vec2 pointer{0, 0};     // the mouse on the canvas
    std::unique_ptr<Audio::Voice> menu_music;  // the music of play_music
    int map_index = 0;           // the loaded map, 0 when none
    std::unique_ptr<Sim> sim;    // the loaded map's simulation
    // The drive: the map's world, what the Loading screen builds, the map's
    // limits, the HUD's panels, the report, the points of passed maps.
    std::unique_ptr<Scene> scene;
    std::array<int, 4> map_scores{};
    double min_loading_s = 1.5;
    int load_index = 0;
    bool intro_played = false;
    double intro_timer = 0;
    double time_limit_s = 240;
    int required_points = 150;
    bool show_controls = false, show_map_info = false, show_hints = true, show_final = false;
    bool report_open = false;
    std::string report_text;
    int report_next_map = 0;
    std::vector<int> answered;        // sign questions answered in this attempt
    std::optional<int> marked_sign;   // the sign the scene marks
    double speech_until = 0;          // game_clock time at which the current speech ends
    std::string pending_folder, pending_file;  // a speech clip waiting for pending_at
    double pending_at = 0;
    double game_clock = 0;            // seconds of game time since the map loaded
    double autodrive_until = 0;       // game_clock time until which the car drives itself
    int autodrive_from = -1, autodrive_to = -1;  // the road-graph stretch being driven
    bool resume_after_speech = false, choices_after_speech = false;
    std::unique_ptr<Audio::Voice> engine_voice, music_voice, siren_voice, train_voice, bell_voice, sea_voice;
    int siren_car = -1;
    int pedestrian_warnings = 0;
    float music_volume = 0.4f;
    bool menu_question = false;       // the map has ended; its choices are pending or shown
    bool joystick_mode = false;
    bool hold_up = false, hold_down = false, hold_left = false, hold_right = false, hold_brake = false;
    bool cutscene = false;            // a cutscene runs; its clips wait in order
    std::vector<std::pair<std::string, std::string>> cutscene_clips;
    SDL_Joystick* joystick = nullptr;
    ScriptRunner script;         // the input script's steps, position and timing
    std::vector<std::string> playlist;  // the active music playlist's entries
    int track = 0;                      // the entry of the playlist playing in the game
    double clock = 0;            // seconds of loop time
    // Menu state: the title animation's clock (negative: stopped), the
    // Help page's scroll, the NewDriver form, the DriverList selection (-1
    // none) and its first drawn row, and the licence-quiz round of the Main
    // screen.
    double title_time = -1.0;
    std::vector<TitleCar> title_cars;
    double next_car_time = 0;
    float help_scroll = 0;
    std::string form_name, form_surname, form_city;  // UTF-8
    int form_age = 12;
    int form_focus = 0;          // 0 name, 1 surname, 2 city
    int list_selection = -1;
    std::size_t list_first = 0;  // the driver shown in the list's top row
    std::optional<LicenceQuiz> quiz;
    bool quiz_failed_seen = false;  // a failed round has been drawn

private:
    bool load_game_data();
    bool open_save_folder();
    bool open_window_and_renderer();
    bool open_gl_window();
    void set_graphics_features();
    void log_renderer_line() const;
    void add_script_rows();
    void add_menu_script_rows();
    // A graphics key's state: logged, and shown as a notice while a map runs.
    void graphics_notice(const std::string& text);

    // The screens' input handlers. The menus and the game screen fill them
    // in; until then the routed input has no effect.
    void game_key(SDL_Keycode key, bool down);
    void add_game_script_rows();
    void add_question_script_rows();
    // The answer of a traffic question and the choice of a menu question.
    void traffic_answer(int tag);
    void menu_answer(int tag);
};

}  // namespace kvr
