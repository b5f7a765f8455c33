// The command-line tool, run as a user runs it: a separate process with a
// temporary data folder, the password on standard input.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qm-cli-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        data = dir / "data";
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the tool with args after "--data-dir DATA", input on its standard
    // input (never a terminal here).
    Outcome Run(std::vector<std::string> args, const std::string& input = "secret\n") {
        args.insert(args.begin(), {QM_CLI_PATH, "--data-dir", data.string()});
        const std::string in = (dir / "stdin").string(), out = (dir / "stdout").string(),
                          err = (dir / "stderr").string();
        std::ofstream(in, std::ios::binary) << input;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(::open(in.c_str(), O_RDONLY), 0);
            ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
    }

    // Starts the tool as Run does but does not wait for it.
    pid_t Start(std::vector<std::string> args, const std::string& input = "secret\n") {
        args.insert(args.begin(), {QM_CLI_PATH, "--data-dir", data.string(), "--password-stdin"});
        const std::string in = (dir / "stdin").string();
        std::ofstream(in, std::ios::binary) << input;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(::open(in.c_str(), O_RDONLY), 0);
            ::dup2(::open("/dev/null", O_WRONLY), 1);
            ::dup2(::open("/dev/null", O_WRONLY), 2);
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return pid;
    }

    // The same with --password-stdin, after the vault has its password.
    Outcome Vault(std::vector<std::string> args) {
        args.insert(args.begin(), "--password-stdin");
        return Run(std::move(args));
    }

    void Init() { ASSERT_EQ(Run({"--password-stdin", "init"}).status, 0); }

    std::string MakePicture(const std::string& name, int w, int h) {
        const fs::path path = dir / "src" / name;
        fs::create_directories(path.parent_path());
        const std::string cmd = "convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                                " gradient:teal-yellow '" + path.string() + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return path.string();
    }

    // The stamps "list" prints for folder, in its order.
    std::vector<std::string> Stamps(const std::string& folder) {
        std::vector<std::string> stamps;
        std::istringstream lines(Vault({"list", folder}).out);
        for (std::string line; std::getline(lines, line);) stamps.push_back(line.substr(0, line.find('\t')));
        return stamps;
    }

    fs::path dir, data;
};

TEST_F(CliTest, PasswordIsChosenOnceAndAWrongOneIsRefused) {
    auto none = Vault({"folders"});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("init"), std::string::npos) << none.err;

    Init();
    EXPECT_TRUE(fs::exists(data / "userdata.dat"));
    EXPECT_TRUE(fs::is_directory(data / "Images"));

    auto again = Run({"--password-stdin", "init"}, "other\n");
    EXPECT_EQ(again.status, 2);
    EXPECT_NE(again.err.find("has a password already"), std::string::npos) << again.err;

    auto wrong = Run({"--password-stdin", "folders"}, "Secret\n");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("Wrong password!"), std::string::npos) << wrong.err;

    auto right = Vault({"folders"});
    EXPECT_EQ(right.status, 0) << right.err;
    EXPECT_EQ(right.out, "Images\n");

    auto empty = Run({"--password-stdin", "init"}, "\n");
    EXPECT_EQ(empty.status, 2);

    auto noTerminal = Run({"folders"});
    EXPECT_EQ(noTerminal.status, 2);
    EXPECT_NE(noTerminal.err.find("--password-stdin"), std::string::npos) << noTerminal.err;
}

TEST_F(CliTest, FoldersAreMadeRenamedAndRemovedByTreePath) {
    Init();
    EXPECT_EQ(Vault({"mkdir", "Images/Trips"}).status, 0);
    EXPECT_EQ(Vault({"mkdir", "images/TRIPS/2019"}).status, 0);  // A-Z case is ignored
    auto twice = Vault({"mkdir", "Images/trips"});
    EXPECT_EQ(twice.status, 2);
    EXPECT_NE(twice.err.find("exist already"), std::string::npos);
    EXPECT_EQ(Vault({"mkdir", "Images/No/Parent"}).status, 2);
    EXPECT_EQ(Vault({"mkdir", "Images/a:b"}).status, 2);
    EXPECT_EQ(Vault({"folders"}).out, "Images\nImages/Trips\nImages/Trips/2019\n");

    EXPECT_EQ(Vault({"rename", "Images/Trips/2019", "Summer"}).status, 0);
    EXPECT_EQ(Vault({"rename", "Images", "Root"}).status, 2);
    EXPECT_EQ(Vault({"folders"}).out, "Images\nImages/Trips\nImages/Trips/Summer\n");

    EXPECT_EQ(Vault({"rmdir", "Images/Trips"}).status, 2);  // no --yes, no terminal
    EXPECT_EQ(Vault({"rmdir", "--yes", "Images"}).status, 2);
    EXPECT_EQ(Vault({"rmdir", "--yes", "Images/Trips"}).status, 0);
    EXPECT_EQ(Vault({"folders"}).out, "Images\n");
}

TEST_F(CliTest, PicturesGoInListMoveAndComeBackOutUnchanged) {
    Init();
    const std::string big = MakePicture("holiday.jpg", 400, 300);
    const std::string small = MakePicture("icon.png", 20, 40);
    const std::string note = (dir / "src/note.jpg").string();
    std::ofstream(note) << "just text";
    ASSERT_EQ(Vault({"mkdir", "Images/Trips"}).status, 0);

    auto imported = Vault({"import", "--to", "Images/Trips", big, small, note});
    ASSERT_EQ(imported.status, 0) << imported.err;
    auto listed = Vault({"list", "Images/Trips"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const auto stamps = Stamps("Images/Trips");
    ASSERT_EQ(stamps.size(), 3u);
    EXPECT_EQ(std::stoll(stamps[1]), std::stoll(stamps[0]) + 1);
    EXPECT_EQ(listed.out, stamps[0] + "\tholiday.jpg\t400x300\n" + stamps[1] + "\ticon.png\t20x40\n" +
                              stamps[2] + "\tnote.jpg\t0x0\n");

    const fs::path out = dir / "out";
    fs::create_directories(out);
    auto exported = Vault({"export", "--to", out.string(), "Images/Trips"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    for (const std::string& file : {big, small, note}) {
        EXPECT_EQ(Slurp((out / fs::path(file).filename()).string()), Slurp(file)) << file;
    }

    EXPECT_EQ(Vault({"move", "Images/Trips/" + stamps[0], "--to", "Images"}).status, 0);
    EXPECT_EQ(Stamps("Images"), std::vector<std::string>{stamps[0]});
    EXPECT_EQ(Stamps("Images/Trips").size(), 2u);

    fs::remove(out / "holiday.jpg");
    EXPECT_EQ(Vault({"export", "--to", out.string(), "Images/" + stamps[0]}).status, 0);
    EXPECT_EQ(Slurp((out / "holiday.jpg").string()), Slurp(big));

    EXPECT_EQ(Vault({"delete", "Images/Trips/" + stamps[1]}).status, 2);  // no --yes
    EXPECT_EQ(Vault({"delete", "--yes", "Images/Trips/" + stamps[1]}).status, 0);
    EXPECT_EQ(Stamps("Images/Trips"), std::vector<std::string>{stamps[2]});
    EXPECT_EQ(Vault({"delete", "--yes", "Images/Trips/" + stamps[1]}).status, 2);  // gone
}

TEST_F(CliTest, ImportFolderRecreatesItsTree) {
    Init();
    MakePicture("Photos/2019/a.jpg", 30, 30);
    MakePicture("Photos/b.gif", 30, 30);
    auto result = Vault({"import-folder", (dir / "src/Photos").string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Vault({"folders"}).out, "Images\nImages/Photos\nImages/Photos/2019\n");
    EXPECT_EQ(Stamps("Images/Photos/2019").size(), 1u);
    EXPECT_EQ(Stamps("Images/Photos").size(), 1u);
}

TEST_F(CliTest, VerifyReportsDamageWithStatusOneAndDeletesNothing) {
    Init();
    const std::string picture = MakePicture("a.jpg", 50, 40);
    ASSERT_EQ(Vault({"import", picture, picture}).status, 0);
    auto sound = Vault({"verify"});
    EXPECT_EQ(sound.status, 0) << sound.out << sound.err;
    EXPECT_NE(sound.out.find("2 pictures checked, 0 problems found"), std::string::npos) << sound.out;

    const auto stamps = Stamps("Images");
    ASSERT_EQ(stamps.size(), 2u);
    const fs::path record = data / "Images" / (stamps[0] + ".dat");
    fs::resize_file(record, fs::file_size(record) - 1);
    fs::remove(data / "Images" / (stamps[1] + ".tmb"));
    auto damaged = Vault({"verify"});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_NE(damaged.out.find("damaged: " + (data / "Images" / (stamps[0] + ".tmb")).string()),
              std::string::npos)
        << damaged.out;
    EXPECT_NE(damaged.out.find("split pair: " + (data / "Images" / (stamps[1] + ".dat")).string()),
              std::string::npos)
        << damaged.out;
    EXPECT_TRUE(fs::exists(record));
    EXPECT_TRUE(fs::exists(data / "Images" / (stamps[1] + ".dat")));
}

// Every file is written under a temporary name and renamed into place, the
// thumbnail before its record: whenever the import is killed, each picture
// is absent, a thumbnail alone, or whole.
TEST_F(CliTest, KilledImportLeavesNoDamagedOrHalfWrittenPair) {
    Init();
    // A picture of some megabytes, so that encrypting it takes a while.
    const fs::path picture = dir / "src/noise.png";
    fs::create_directories(picture.parent_path());
    ASSERT_EQ(std::system(("convert -size 1400x1400 xc: +noise Random '" + picture.string() + "'").c_str()),
              0);
    std::vector<std::string> args = {"import"};
    for (int i = 0; i < 8; ++i) args.push_back(picture.string());

    const auto records = [&] {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(data / "Images")) n += e.path().extension() == ".dat";
        return n;
    };
    // Each round waits until the import has written a record, then kills it a
    // moment later, somewhere in the writing of the next files.
    for (int extraMs : {0, 4, 9, 17, 30, 45}) {
        const std::size_t before = records();
        const pid_t pid = Start(args);
        for (int waited = 0; records() == before && waited < 20000; ++waited) ::usleep(1000);
        ::usleep(static_cast<useconds_t>(extraMs) * 1000);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    // The next command finishes what the kill cut off: no half pair, no
    // leftover, and every record that was written lists.
    const std::size_t written = records();
    auto report = Vault({"verify"});
    EXPECT_EQ(report.status, 0) << report.out << report.err;
    EXPECT_NE(report.out.find(std::to_string(written) + " pictures checked, 0 problems found"),
              std::string::npos)
        << report.out;
    EXPECT_EQ(Stamps("Images").size(), written);
}

TEST_F(CliTest, HelpForTheToolAndEachCommand) {
    auto help = Run({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* command : {"init", "folders", "mkdir", "rename", "rmdir", "import", "import-folder",
                                "list", "export", "delete", "move", "verify"}) {
        EXPECT_NE(help.out.find(std::string("\n  ") + command + " "), std::string::npos) << command;
        auto one = Run({command, "--help"});
        EXPECT_EQ(one.status, 0) << command;
        EXPECT_EQ(one.out.rfind(std::string("Usage: quillmoor-cli ") + command, 0), 0u) << one.out;
    }
    auto unknown = Run({"--password-stdin", "frobnicate"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("unknown command"), std::string::npos);
    EXPECT_EQ(Run({"list"}).status, 2);  // an operand missing
}

}  // namespace
