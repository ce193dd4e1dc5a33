// app/main, runtime/sdl/scripted_run, app/script: the tonvika program end to end.
// A scripted run against the demo content server, from the version check through the tutorial
// to the turn to the piano; bad command lines and failing commands.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/app_fixture.h"

// Starts the built tonvika program and its content server as separate processes and judges them
// from outside, by exit status, output, pictures and data files. A test writes a script into a
// DataDir, starts the program on it through Child, waits for its end and then reads the files it
// left. Where a server takes part it starts first and its address is read from the first line it
// prints, because the program needs that address on its command line. Children inherit this
// process's environment.
extern char** environ;

namespace tonvika::testing {
namespace {

using nlohmann::json;

// The build passes the folder in as a macro; the tests expect the programs in its server and app
// subfolders.
const std::string kBinaryDir = TONVIKA_BINARY_DIR;

// A child process whose standard output goes to a pipe (readLine) or a file.
class Child {
 public:
  // Without an outFile the output goes to a pipe for readLine; without an errFile the child shares
  // this process's standard error. argv must not be empty, and argv[0] must be a path, since
  // posix_spawn does not search PATH.
  Child(const std::vector<std::string>& argv, const std::string& outFile = "",
        const std::string& errFile = "") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2] = {-1, -1};
    if (outFile.empty()) {
      if (pipe(fds) != 0) throw std::runtime_error("pipe");
      posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
      posix_spawn_file_actions_addclose(&actions, fds[0]);
    } else {
      // O_TRUNC empties a file left by an earlier child, which the loop over bad command lines
      // relies on when it uses the same names again.
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (!errFile.empty())
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    // These pointers lead into argv's own strings, which stay alive through the spawn call. The
    // cast is there because posix_spawn takes char* and not const char*.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // posix_spawn returns its error number, so rc can be kept until the actions and the pipe's
    // write end are released.
    int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // This process must give up its copy of the write end, or a read would never meet the end of
    // the output once the child is gone.
    if (fds[1] >= 0) close(fds[1]);
    out_ = fds[0];
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  }
  ~Child() {
    // The test for a positive pid matters: wait() leaves -1 behind, and kill(-1) would signal
    // every process this user may signal. A child still running, such as the content server, is
    // told to stop and then collected so that no zombie stays.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  // The next line of its output, waiting at most timeoutMs.
  std::string readLine(int timeoutMs) {
    std::string line;
    char c;
    while (true) {
      pollfd p{out_, POLLIN, 0};
      // Reads one byte at a time, so nothing after the newline is taken from the pipe. The time
      // limit starts again for each byte. On a timeout, an error or the end of the output the part
      // read so far is returned, which may be empty.
      if (poll(&p, 1, timeoutMs) <= 0 || read(out_, &c, 1) != 1) return line;
      if (c == '\n') return line;
      line += c;
    }
  }

  // Its exit status, waiting at most timeoutMs (then it is killed: -1).
  int wait(int timeoutMs) {
    // waitpid has no time limit of its own, so it is asked every 20 ms without blocking.
    for (int waited = 0; waited < timeoutMs; waited += 20) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // The pid is free for reuse once the child is collected; forgetting it keeps the
        // destructor from signalling a stranger.
        pid_ = -1;
        // A child ended by a signal has no exit status and gives -1, the same as one that ran out
        // of time.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // SIGKILL cannot be caught or ignored, so the blocking waitpid after it comes back.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

// Stands below Child because a function of this name declared above it would hide the POSIX read
// that readLine calls. A missing file reads as an empty string.
std::string read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Compares the first four bytes of the PNG signature, so a missing or empty file gives false.
bool isPng(const std::string& path) { return read(path).rfind("\x89PNG", 0) == 0; }

TEST(ScriptedRun, GoesThroughTheVersionCheckAndTheTutorialToThePiano) {
  const std::string server = kBinaryDir + "/server/tonvika-server";
  const std::string program = kBinaryDir + "/app/tonvika";
  ASSERT_TRUE(fs::exists(server) && fs::exists(program))
      << "build the tonvika and tonvika-server programs first";
  DataDir dir;
  // Port 0 lets the system pick a free port, so runs side by side do not collide. Declared before
  // app, the server is destroyed after it and answers for as long as the program runs.
  Child content({server, "--port", "0"});
  std::string listening = content.readLine(10000);
  ASSERT_EQ(listening.rfind("listening on http://127.0.0.1:", 0), 0u) << listening;
  // What is left after the prefix is the base address, with its closing slash: the request checked
  // below is this text with "mobile/..." put straight behind it.
  std::string url = listening.substr(std::string("listening on ").size());

  const std::string shots = dir.str() + "/shots";
  fs::create_directories(shots);
  // The stream is a temporary that closes at the end of the statement, so the whole script is on
  // disk before the program starts. After each page tap the script waits for the tutorial's frame,
  // 20, 40, 60, then 80, so that the next tap finds its page in place.
  std::ofstream(dir.str() + "/script.txt") << "timeout 20000\n"
                                              "screenshot "
                                           << shots
                                           << "/check.png\n"
                                              "until tutorial_mc visible true\n"
                                              "wait 1500\n"
                                              "rotate left\n"  // the tutorial does not turn
                                              "tap tutorial_pagina_0\n"
                                              "until tutorial_mc frame 20\n"
                                              "screenshot "
                                           << shots
                                           << "/tutorial.png\n"
                                              "tap tutorial_pagina_1\n"
                                              "until tutorial_mc frame 40\n"
                                              "tap tutorial_pagina_2\n"
                                              "until tutorial_mc frame 60\n"
                                              "tap tutorial_pagina_4\n"
                                              "until tutorial_mc frame 80\n"
                                              "rotate upright\n"
                                              "tap tutorial_pagina_5\n"
                                              "until vertical_mc visible true\n"
                                              "store\n"
                                              "screenshot "
                                           << shots
                                           << "/portrait.png\n"
                                              "rotate left\n"
                                              "until piano_mc visible true\n"
                                              "wait 500\n"
                                              "dump\n"
                                              "screenshot "
                                           << shots
                                           << "/piano.png\n"
                                              "requests\n"
                                              "quit\n";
  Child app({program, "--script", dir.str() + "/script.txt", "--data-dir", dir.str() + "/data",
             "--server", url},
            dir.str() + "/out.txt", dir.str() + "/err.txt");
  // The limit of two minutes lies far above the script's own waits; if the run fails, its error
  // text becomes the test's message.
  ASSERT_EQ(app.wait(120000), 0) << read(dir.str() + "/err.txt");

  std::istringstream out(read(dir.str() + "/out.txt"));
  std::string storeLine, dumpLine, requestsLine;
  // Of the script's commands only store, dump and requests print a line, in that order.
  std::getline(out, storeLine);
  std::getline(out, dumpLine);
  std::getline(out, requestsLine);
  json store = json::parse(storeLine);
  EXPECT_EQ(store["status"], "ok");
  EXPECT_EQ(store["versao"], "2.3.14");
  json screen = json::parse(dumpLine);
  // A dump without a name prints the screen as a tree. Searching its text finds a name at whatever
  // depth it stands.
  EXPECT_EQ(screen.dump().find("vertical_mc"), std::string::npos);  // the portrait face is gone
  EXPECT_NE(screen.dump().find("\"name\":\"piano_mc\""), std::string::npos);
  json requests = json::parse(requestsLine);
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0]["url"], url + "mobile/listas/queries/request_update.php?so=android");
  for (const char* shot : {"check.png", "tutorial.png", "portrait.png", "piano.png"})
    EXPECT_TRUE(isPng(shots + "/" + shot)) << shot;
  // The store lies in the folder given by --data-dir, as its name plus ".sqlite".
  EXPECT_TRUE(fs::exists(dir.str() + "/data/AppTonvikaFree.sqlite"));
}

// A singer fits an exercise to the voice: two semitones down, 80 %, a loop from A to B; what
// sounds and the app's state say so, and the audio goes round the loop from then on.
TEST(ScriptedRun, PlaysAnExerciseInAnotherKeyAndTempoRoundALoop) {
  const std::string server = kBinaryDir + "/server/tonvika-server";
  const std::string program = kBinaryDir + "/app/tonvika";
  DataDir dir;
  Child content({server, "--port", "0"});
  const std::string listening = content.readLine(10000);
  ASSERT_EQ(listening.rfind("listening on http://127.0.0.1:", 0), 0u) << listening;
  const std::string url = listening.substr(std::string("listening on ").size());
  const std::string shot = dir.str() + "/sheet.png";
  // Each list is waited for twice, until its button is visible and until the list stands at x 0,
  // so that the tap does not meet a list still sliding in. Two taps on tom_menos lead to the -2
  // checked below and four on velocidade_menos to the 80. The 1500 ms between the taps on A and B
  // set the length of the loop.
  std::ofstream(dir.str() + "/script.txt")
      << "timeout 20000\n"
         "until tutorial_mc visible true\n"
         "wait 1500\n"
         "tap tutorial_pagina_0\n"
         "until tutorial_mc frame 20\n"
         "tap tutorial_pagina_1\n"
         "until tutorial_mc frame 40\n"
         "tap tutorial_pagina_2\n"
         "until tutorial_mc frame 60\n"
         "tap tutorial_pagina_4\n"
         "until tutorial_mc frame 80\n"
         "tap tutorial_pagina_5\n"
         "until vertical_mc visible true\n"
         "tap listas_mc/menu_bt_exercicios_mc\n"
         "until listas_mc/listas_exercicios_comprados_button_mc visible true\n"
         "until listas_mc/listas_exerciciosComprados x 0\n"
         "tap listas_mc/listas_exercicios_comprados_button_mc\n"
         "until listas_mc/listas_exercicio_modulos_button_mc visible true\n"
         "until listas_mc/listas_exerciciosCompradosModulos x 0\n"
         "tap listas_mc/listas_exercicio_modulos_button_mc\n"
         "until listas_mc/listas_exerciciosExe_button_mc visible true\n"
         "until listas_mc/listas_ExerciciosExe x 0\n"
         "tap listas_mc/listas_exerciciosExe_button_mc\n"
         "until listas_mc/exerciciosExe_player_mc/current_time text 00:01\n"
         "tap listas_mc/exerciciosExe_player_mc/bt_cantar_mc\n"
         "tap bt_cantar_tom_menos\n"
         "tap bt_cantar_tom_menos\n"
         "tap bt_cantar_velocidade_menos\n"
         "tap bt_cantar_velocidade_menos\n"
         "tap bt_cantar_velocidade_menos\n"
         "tap bt_cantar_velocidade_menos\n"
         "wait 500\n"
         "tap bt_cantar_a\n"
         "wait 1500\n"
         "tap bt_cantar_b\n"
         "sounds\n"
         "state\n"
         "screenshot "
      << shot
      << "\n"
         "wait 2500\n"
         "sounds\n"
         "quit\n";
  Child app({program, "--script", dir.str() + "/script.txt", "--data-dir", dir.str() + "/data",
             "--server", url},
            dir.str() + "/out.txt", dir.str() + "/err.txt");
  ASSERT_EQ(app.wait(120000), 0) << read(dir.str() + "/err.txt");

  std::istringstream out(read(dir.str() + "/out.txt"));
  std::string line;
  std::vector<json> answers;
  while (std::getline(out, line)) answers.push_back(json::parse(line));
  // Two sounds queries with a state between them: answers 0 and 2 tell what sounds, answer 1 what
  // the app believes.
  ASSERT_EQ(answers.size(), 3u) << out.str();
  const json& marked = answers[0]["channels"];
  ASSERT_EQ(marked.size(), 1u) << marked;
  EXPECT_EQ(marked[0]["semitones"], -2);
  EXPECT_DOUBLE_EQ(marked[0]["tempo"].get<double>(), 0.8);
  // Loop points count milliseconds of the recording, not of the clock. 1.5 s at 0.8 covers 1200 of
  // them, and the margin accepts 800 to 1600.
  const double a = marked[0]["loop"][0].get<double>(), b = marked[0]["loop"][1].get<double>();
  // A and B 1.5 s apart at 80 %, taken at the playing point
  EXPECT_NEAR(b - a, 1500 * 0.8, 400);
  EXPECT_GE(marked[0]["positionMs"].get<double>(), a);
  EXPECT_LE(marked[0]["positionMs"].get<double>(), b);

  const json& state = answers[1];
  EXPECT_EQ(state["ref_tom"], -2);
  EXPECT_EQ(state["ref_velocidade"], 80);
  // The state must hold the same A and B that the playing channel uses, not merely near ones.
  EXPECT_DOUBLE_EQ(state["ref_trechoA"].get<double>(), a);
  EXPECT_DOUBLE_EQ(state["ref_trechoB"].get<double>(), b);
  EXPECT_EQ(state["ref_playExerciciosExe"], true);
  EXPECT_EQ(state["ref_exerciciosExeID"],
            url + "mobile/listas/exerciciosExe/apoio_notas_longas.mp3");

  // 2.5 s later, more than a turn of the loop: the same channel, still inside it
  const json& later = answers[2]["channels"];
  ASSERT_EQ(later.size(), 1u) << later;
  // The same channel number shows that the loop goes on in the playing sound and was not started
  // anew on another channel.
  EXPECT_EQ(later[0]["channel"], marked[0]["channel"]);
  EXPECT_EQ(later[0]["loop"], marked[0]["loop"]);
  // 2.5 s at 0.8 play 2000 ms of the recording, more than the longest loop accepted above, 1600. A
  // sound that had not turned back would be past B by now.
  EXPECT_GE(later[0]["positionMs"].get<double>(), a);
  EXPECT_LE(later[0]["positionMs"].get<double>(), b);
  EXPECT_TRUE(isPng(shot));
}

// The store's folder cannot be made: one line says so, and the run goes on to its end.
TEST(ScriptedRun, ADataFolderThatCannotBeMadeIsReportedOnceAndTheRunGoesOn) {
  const std::string program = kBinaryDir + "/app/tonvika";
  DataDir dir;
  // A plain file stands where the path needs a folder, so "file/sub" cannot be created and the
  // system answers "Not a directory".
  std::ofstream(dir.str() + "/file") << "x";
  std::ofstream(dir.str() + "/script.txt") << "wait 200\nstore\nquit\n";
  Child run({program, "--script", dir.str() + "/script.txt", "--data-dir", dir.str() + "/file/sub",
             "--server", "http://127.0.0.1:9/"},
            dir.str() + "/out.txt", dir.str() + "/err.txt");
  EXPECT_EQ(run.wait(30000), 0);
  // The whole error output is compared, so a second report, at the store's flush for example,
  // would fail the test.
  EXPECT_EQ(read(dir.str() + "/err.txt"),
            "tonvika: cannot create the data folder " + dir.str() +
                "/file/sub: Not a directory; the app runs on, but what it stores is "
                "lost when it quits\n");
  EXPECT_EQ(read(dir.str() + "/out.txt"), "{}\n");
}

TEST(ScriptedRun, BadCommandLinesGiveOneLineAndStatusTwo) {
  const std::string program = kBinaryDir + "/app/tonvika";
  ASSERT_TRUE(fs::exists(program));
  DataDir dir;
  // An unknown option, a bad value, a missing value and a script file that does not exist. args is
  // a copy, so the program's path can be put in front of it.
  for (std::vector<std::string> args : {std::vector<std::string>{"--bogus"},
                                        {"--screen", "wide"},
                                        {"--data-dir"},
                                        {"--script", dir.str() + "/missing.txt"}}) {
    args.insert(args.begin(), program);
    Child run(args, dir.str() + "/out.txt", dir.str() + "/err.txt");
    // With the program at index 0, args[1] is the option that names the case.
    EXPECT_EQ(run.wait(30000), 2) << args[1];
    std::string err = read(dir.str() + "/err.txt");
    EXPECT_EQ(err.rfind("tonvika: ", 0), 0u) << err;
    // One newline means one message and no help text behind it.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
}

TEST(ScriptedRun, AFailingCommandStopsTheRunWithItsLine) {
  const std::string program = kBinaryDir + "/app/tonvika";
  DataDir dir;
  // The failing tap stands between two state queries: the first must print and the second must
  // not, which leaves one line of output.
  std::ofstream(dir.str() + "/script.txt") << "state\ntap nada_aqui\nstate\n";
  Child run({program, "--script", dir.str() + "/script.txt", "--data-dir", dir.str() + "/data",
             "--server", "http://127.0.0.1:9/"},
            dir.str() + "/out.txt", dir.str() + "/err.txt");
  EXPECT_EQ(run.wait(30000), 2);
  EXPECT_EQ(read(dir.str() + "/err.txt"),
            "tonvika: line 2: tap nada_aqui: unknown element nada_aqui\n");
  // istreambuf_iterator takes a stream that can be named, which a plain temporary is not; going
  // through a pointer gives one. It lives until the full expression ends, so the file is open
  // while the newlines are counted.
  EXPECT_EQ(std::count_if(std::istreambuf_iterator<char>(
                              *std::make_unique<std::ifstream>(dir.str() + "/out.txt")),
                          std::istreambuf_iterator<char>(), [](char c) { return c == '\n'; }),
            1);
}

}  // namespace
}  // namespace tonvika::testing
