// The command-line tool, run as a user runs it: a separate process with a
// temporary data folder, the password on standard input.

#include <gtest/gtest.h>

#include "temp_dir.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Result of one run of the tool: the exit code when it exited normally, otherwise -1 (for example
// after a signal), plus everything it wrote to standard output and standard error.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Reads the whole file as raw bytes, so that pictures compare exactly and output compares exactly.
// A file that cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test gets a fresh scratch folder. `dir` holds the captured streams, the source pictures
// under src and the export targets under out. `data` is the vault folder passed with --data-dir;
// it does not exist until a command or the test makes it.
class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The TempDir is held by pointer so that TearDown can destroy it at a chosen moment,
        // before the fixture's other members go.
        scratch_ = std::make_unique<qm::test::TempDir>("qm-cli");
        dir = scratch_->Path();
        data = dir / "data";
    }
    void TearDown() override { scratch_.reset(); }

    // Runs the tool with args after "--data-dir DATA", input on its standard
    // input (never a terminal here).
    Outcome Run(std::vector<std::string> args, const std::string& input = "secret\n") {
        // argv[0] must be the executable's path for execv. Callers therefore pass only the command
        // and its operands, and every run is pointed at this test's vault.
        args.insert(args.begin(), {QM_CLI_PATH, "--data-dir", data.string()});
        // The three capture files have fixed names in `dir`. Each Run overwrites the previous
        // run's files, so a result is read back only after this run has ended.
        const std::string in = (dir / "stdin").string(), out = (dir / "stdout").string(),
                          err = (dir / "stderr").string();
        // The temporary stream is flushed and closed at the end of this statement. The whole input
        // is on disk before the child opens it.
        std::ofstream(in, std::ios::binary) << input;
        const pid_t pid = ::fork();
        // In the child, standard input, output and error are replaced by the capture files.
        // O_TRUNC keeps an earlier run's longer output from showing through.
        if (pid == 0) {
            ::dup2(::open(in.c_str(), O_RDONLY), 0);
            ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
            ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
            // execv wants a null-terminated array of mutable char pointers. The strings in `args`
            // live until execv replaces the process, so pointing into them is enough.
            std::vector<char*> argv;
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // WEXITSTATUS is meaningful only when WIFEXITED holds. A child whose execv failed reports
        // 127 through _exit; a child killed by a signal reports -1.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
    }

    // Starts the tool as Run does but does not wait for it.
    pid_t Start(std::vector<std::string> args, const std::string& input = "secret\n") {
        // Unlike Run, Start always adds --password-stdin right after the data folder. The caller
        // must still reap the returned pid with waitpid.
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
        // The flag goes before the command, as a global option, and Run then supplies its default
        // input "secret\n" as the password.
        args.insert(args.begin(), "--password-stdin");
        return Run(std::move(args));
    }

    // Chooses the password "secret"; keeps the recovery key init prints.
    void Init() {
        // init chooses the password from standard input, and a strong vault prints a line that
        // starts with "Recovery key: ".
        const Outcome init = Run({"--password-stdin", "init"});
        ASSERT_EQ(init.status, 0) << init.err;
        const std::size_t at = init.out.find("Recovery key: ");
        ASSERT_NE(at, std::string::npos) << init.out;
        // 14 is the length of "Recovery key: ". The key runs from there to the end of that line.
        // For example, if the label starts at 40, the key is the text from 54 up to the next
        // newline.
        recoveryKey = init.out.substr(at + 14, init.out.find('\n', at) - at - 14);
    }

    // A vault as older versions made it: its pictures keyed with the
    // password; its verifier file hashed (by the first command after).
    void InitClassic() {
        // The folder must exist before the settings file can be written into it, which has to
        // happen before init runs.
        fs::create_directories(data);
        std::ofstream(data / "quillmoor.ini") << "[Security]\nClassicVerifier=1\n";
        const Outcome init = Run({"--password-stdin", "init"});
        ASSERT_EQ(init.status, 0) << init.err;
        // A classic vault has no recovery key, so init must not print one.
        ASSERT_EQ(init.out.find("Recovery key"), std::string::npos) << init.out;
        // The settings file is removed once init has finished. Later commands run without it,
        // while the vault keeps the classic form it was created in.
        fs::remove(data / "quillmoor.ini");
    }

    std::string MakePicture(const std::string& name, int w, int h) {
        const fs::path path = dir / "src" / name;
        fs::create_directories(path.parent_path());
        // Uses the external convert command to draw a gradient of the given size. The single
        // quotes keep spaces, tabs and newlines in the path as one argument, which the
        // control-character test relies on.
        const std::string cmd = "convert -size " + std::to_string(w) + "x" + std::to_string(h) +
                                " gradient:teal-yellow '" + path.string() + "'";
        // EXPECT rather than ASSERT: the path is returned even if drawing failed, and the test
        // goes on.
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return path.string();
    }

    // The stamps "list" prints for folder, in its order.
    std::vector<std::string> Stamps(const std::string& folder) {
        // Runs "list" on the folder and keeps the text before the first tab on each line, in
        // output order. A line without a tab is kept whole.
        std::vector<std::string> stamps;
        std::istringstream lines(Vault({"list", folder}).out);
        for (std::string line; std::getline(lines, line);) stamps.push_back(line.substr(0, line.find('\t')));
        return stamps;
    }

    std::unique_ptr<qm::test::TempDir> scratch_;
    // `data` is reassigned by the full-disk test so that later runs point at another file system.
    fs::path dir, data;
    // Set only by Init; classic vaults leave it empty.
    std::string recoveryKey;
};

TEST_F(CliTest, PasswordIsChosenOnceAndAWrongOneIsRefused) {
    // With no verifier file yet, every command but init is refused with status 2, and the message
    // points the user to init.
    auto none = Vault({"folders"});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("init"), std::string::npos) << none.err;

    Init();
    EXPECT_TRUE(fs::exists(data / "userdata.dat"));
    EXPECT_TRUE(fs::is_directory(data / "Images"));

    // A second init is refused whatever password it is given, so the chosen password cannot be
    // replaced this way.
    auto again = Run({"--password-stdin", "init"}, "other\n");
    EXPECT_EQ(again.status, 2);
    EXPECT_NE(again.err.find("has a password already"), std::string::npos) << again.err;

    // Differs from the real password only in the case of its first letter, so the comparison must
    // be exact.
    auto wrong = Run({"--password-stdin", "folders"}, "Secret\n");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("Wrong password!"), std::string::npos) << wrong.err;

    auto right = Vault({"folders"});
    EXPECT_EQ(right.status, 0) << right.err;
    EXPECT_EQ(right.out, "Images\n");

    // An empty line as the chosen password is refused.
    auto empty = Run({"--password-stdin", "init"}, "\n");
    EXPECT_EQ(empty.status, 2);

    // Without --password-stdin the tool would ask on a terminal. Standard input here is a file, so
    // it refuses and names the option.
    auto noTerminal = Run({"folders"});
    EXPECT_EQ(noTerminal.status, 2);
    EXPECT_NE(noTerminal.err.find("--password-stdin"), std::string::npos) << noTerminal.err;
}

TEST_F(CliTest, FoldersAreMadeRenamedAndRemovedByTreePath) {
    Init();
    EXPECT_EQ(Vault({"mkdir", "Images/Trips"}).status, 0);
    // Both the parent "images/TRIPS" and the new part resolve to the existing folders, as the
    // folders listing below shows.
    EXPECT_EQ(Vault({"mkdir", "images/TRIPS/2019"}).status, 0);  // A-Z case is ignored
    auto twice = Vault({"mkdir", "Images/trips"});
    EXPECT_EQ(twice.status, 2);
    EXPECT_NE(twice.err.find("exist already"), std::string::npos);
    // The parent Images/No does not exist, and mkdir does not create parents.
    EXPECT_EQ(Vault({"mkdir", "Images/No/Parent"}).status, 2);
    // A colon is not accepted in a folder name.
    EXPECT_EQ(Vault({"mkdir", "Images/a:b"}).status, 2);
    EXPECT_EQ(Vault({"folders"}).out, "Images\nImages/Trips\nImages/Trips/2019\n");

    EXPECT_EQ(Vault({"rename", "Images/Trips/2019", "Summer"}).status, 0);
    // The top folder Images cannot be renamed.
    EXPECT_EQ(Vault({"rename", "Images", "Root"}).status, 2);
    EXPECT_EQ(Vault({"folders"}).out, "Images\nImages/Trips\nImages/Trips/Summer\n");

    EXPECT_EQ(Vault({"rmdir", "Images/Trips"}).status, 2);  // no --yes, no terminal
    // The top folder cannot be removed, even with --yes.
    EXPECT_EQ(Vault({"rmdir", "--yes", "Images"}).status, 2);
    // Removing Images/Trips also takes its subfolder Summer, leaving only Images.
    EXPECT_EQ(Vault({"rmdir", "--yes", "Images/Trips"}).status, 0);
    EXPECT_EQ(Vault({"folders"}).out, "Images\n");
}

TEST_F(CliTest, PicturesGoInListMoveAndComeBackOutUnchanged) {
    Init();
    const std::string big = MakePicture("holiday.jpg", 400, 300);
    const std::string small = MakePicture("icon.png", 20, 40);
    // The file has a picture's extension but holds text. It is still imported and lists as 0x0.
    const std::string note = (dir / "src/note.jpg").string();
    std::ofstream(note) << "just text";
    ASSERT_EQ(Vault({"mkdir", "Images/Trips"}).status, 0);

    auto imported = Vault({"import", "--to", "Images/Trips", big, small, note});
    ASSERT_EQ(imported.status, 0) << imported.err;
    auto listed = Vault({"list", "Images/Trips"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const auto stamps = Stamps("Images/Trips");
    ASSERT_EQ(stamps.size(), 3u);
    // Pictures imported together get consecutive stamps in argument order, so the second is the
    // first plus one.
    EXPECT_EQ(std::stoll(stamps[1]), std::stoll(stamps[0]) + 1);
    // A listing line is stamp, name and size in pixels, tab-separated, in stamp order.
    EXPECT_EQ(listed.out, stamps[0] + "\tholiday.jpg\t400x300\n" + stamps[1] + "\ticon.png\t20x40\n" +
                              stamps[2] + "\tnote.jpg\t0x0\n");

    const fs::path out = dir / "out";
    fs::create_directories(out);
    auto exported = Vault({"export", "--to", out.string(), "Images/Trips"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    // Exported files take their original names, and their bytes match the imported files exactly.
    for (const std::string& file : {big, small, note}) {
        EXPECT_EQ(Slurp((out / fs::path(file).filename()).string()), Slurp(file)) << file;
    }

    // A picture is addressed as its folder path, a slash and its stamp. It keeps its stamp when
    // moved.
    EXPECT_EQ(Vault({"move", "Images/Trips/" + stamps[0], "--to", "Images"}).status, 0);
    EXPECT_EQ(Stamps("Images"), std::vector<std::string>{stamps[0]});
    EXPECT_EQ(Stamps("Images/Trips").size(), 2u);

    // The earlier export left holiday.jpg in out. Without removing it, the second export would
    // pick a new name instead, as the rename test shows.
    fs::remove(out / "holiday.jpg");
    EXPECT_EQ(Vault({"export", "--to", out.string(), "Images/" + stamps[0]}).status, 0);
    EXPECT_EQ(Slurp((out / "holiday.jpg").string()), Slurp(big));

    EXPECT_EQ(Vault({"delete", "Images/Trips/" + stamps[1]}).status, 2);  // no --yes
    EXPECT_EQ(Vault({"delete", "--yes", "Images/Trips/" + stamps[1]}).status, 0);
    EXPECT_EQ(Stamps("Images/Trips"), std::vector<std::string>{stamps[2]});
    EXPECT_EQ(Vault({"delete", "--yes", "Images/Trips/" + stamps[1]}).status, 2);  // gone
}

// A move killed between its two renames leaves the thumbnail in the target
// and the record behind: the next listing or export, a reader, finishes the
// move first and shows the picture once.
TEST_F(CliTest, AMoveCutOffHalfWayIsListedAndExportedOnceByTheNextReader) {
    Init();
    const std::string picture = MakePicture("tree.jpg", 40, 30);
    ASSERT_EQ(Vault({"mkdir", "Images/To"}).status, 0);
    ASSERT_EQ(Vault({"import", picture}).status, 0);
    const std::string stamp = Stamps("Images").at(0);
    const fs::path images = data / "Images";
    // Recreates the state between the two renames of a move: the thumbnail is already in
    // Images/To, while the record with the same stamp is still in Images.
    fs::rename(images / (stamp + ".tmb"), images / "To" / (stamp + ".tmb"));
    // The journal names Images/To as the move's target and this stamp under Images. That is what
    // the next reader uses to finish the move.
    std::ofstream(data / "quillmoor.journal", std::ios::binary)
        << "quillmoor-journal 1\nmove\tImages/To\npair\tImages\t" << stamp << '\t' << stamp << '\n';

    const auto listed = Vault({"list", "Images/To"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, stamp + "\ttree.jpg\t40x30\n");
    // The reader reports on standard error that it completed the move, yet still exits 0.
    EXPECT_NE(listed.err.find("finished what a cut-off move left"), std::string::npos) << listed.err;
    // After completion nothing remains in the source folder.
    EXPECT_EQ(Vault({"list", "Images"}).out, "");
    const fs::path out = dir / "out";
    fs::create_directories(out);
    // Exporting both the source and the target yields one file, so the picture is not found twice.
    ASSERT_EQ(Vault({"export", "--to", out.string(), "Images", "Images/To"}).status, 0);
    EXPECT_EQ(Slurp((out / "tree.jpg").string()), Slurp(picture));
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
}

// A newer version's journal: readers read, writers refuse, both say why,
// and the journal stays for that version.
TEST_F(CliTest, ANewerVersionsCutOffChangeLeavesTheVaultReadOnly) {
    Init();
    ASSERT_EQ(Vault({"import", MakePicture("kept.jpg", 20, 20)}).status, 0);
    // The journal's header declares version 2, which this tool does not take up.
    const std::string journal = "quillmoor-journal 2\nsomething new\n";
    std::ofstream(data / "quillmoor.journal", std::ios::binary) << journal;
    const std::string message =
        "This vault was being changed by a newer version of Quillmoor; open it there to finish.";

    const auto listed = Vault({"list", "Images"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("\tkept.jpg\t20x20"), std::string::npos);
    EXPECT_NE(listed.err.find(message), std::string::npos) << listed.err;
    // Three commands that would change the vault: making a folder, deleting a picture and
    // importing. Each must refuse before doing anything.
    for (const std::vector<std::string>& writer : {std::vector<std::string>{"mkdir", "Images/New"},
                                                   {"delete", "--yes", "Images/" + Stamps("Images").at(0)},
                                                   {"import", MakePicture("more.jpg", 10, 10)}}) {
        const auto refused = Vault(writer);
        EXPECT_EQ(refused.status, 2) << writer[0];
        // Standard error must be exactly the tool's prefix and the message, with nothing else
        // written first.
        EXPECT_EQ(refused.err, "quillmoor-cli: " + message + "\n") << writer[0];
    }
    // The journal is left byte for byte for the version that wrote it.
    EXPECT_EQ(Slurp((data / "quillmoor.journal").string()), journal);
    EXPECT_EQ(Stamps("Images").size(), 1u);
}

TEST_F(CliTest, ImportFolderRecreatesItsTree) {
    Init();
    // The picture sits two levels down, so import-folder must recreate both Photos and
    // Photos/2019.
    MakePicture("Photos/2019/a.jpg", 30, 30);
    MakePicture("Photos/b.gif", 30, 30);
    // Without --to, the imported tree is placed under Images and named after the source folder's
    // last part.
    auto result = Vault({"import-folder", (dir / "src/Photos").string()});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Vault({"folders"}).out, "Images\nImages/Photos\nImages/Photos/2019\n");
    EXPECT_EQ(Stamps("Images/Photos/2019").size(), 1u);
    EXPECT_EQ(Stamps("Images/Photos").size(), 1u);
}

TEST_F(CliTest, ImportsSayWhatTheyLeftOutAndExportsWhatTheyRenamed) {
    Init();
    MakePicture("Photos/a.jpeg", 30, 30);
    MakePicture("Photos/2019/b.tiff", 30, 30);
    std::ofstream(dir / "src/Photos/notes.txt") << "no picture";
    const std::string photos = (dir / "src/Photos").string();
    auto first = Vault({"import-folder", photos});
    ASSERT_EQ(first.status, 0) << first.err;
    // notes.txt is counted as skipped rather than failing the import.
    EXPECT_EQ(first.out, "Imported 2 pictures; 1 file skipped (not pictures).\n");
    auto again = Vault({"import-folder", photos});
    ASSERT_EQ(again.status, 0) << again.err;
    // The second run recognises both pictures as already in their folders and imports nothing. The
    // folder still holds only a.jpeg's record.
    EXPECT_EQ(again.out, "Imported 0 pictures; 1 file skipped (not pictures); 2 already in this folder.\n");
    EXPECT_EQ(Stamps("Images/Photos").size(), 1u);

    const std::string a = (dir / "src/Photos/a.jpeg").string();
    EXPECT_EQ(Vault({"import", "--to", "Images/Photos", a}).out,
              "Imported 0 pictures; 1 already in this folder.\n");
    // With --allow-duplicates the same file is imported a second time, giving two records.
    EXPECT_EQ(Vault({"import", "--to", "Images/Photos", "--allow-duplicates", a}).out,
              "Imported 1 picture.\n");
    EXPECT_EQ(Stamps("Images/Photos").size(), 2u);
    // export does not accept --allow-duplicates, so the command line is refused with status 2.
    EXPECT_EQ(Vault({"export", "--allow-duplicates", "--to", dir.string(), "Images/Photos"}).status, 2);

    // Both copies of a.jpeg and a file of the user's: nothing replaced.
    const fs::path out = dir / "out";
    fs::create_directories(out);
    // A file of the user's with the exported name. Export must not replace it.
    std::ofstream(out / "a.jpeg") << "the user's own";
    auto exported = Vault({"export", "--to", out.string(), "Images/Photos"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    // Both copies get new names because a.jpeg is taken: first "a (2).jpeg", then "a (3).jpeg".
    EXPECT_EQ(exported.out, "Exported 2 pictures (2 under a new name).\n");
    EXPECT_EQ(Slurp((out / "a.jpeg").string()), "the user's own");
    EXPECT_EQ(Slurp((out / "a (2).jpeg").string()), Slurp(a));
    EXPECT_EQ(Slurp((out / "a (3).jpeg").string()), Slurp(a));
}

TEST_F(CliTest, VerifyReportsDamageWithStatusOneAndDeletesNothing) {
    Init();
    const std::string picture = MakePicture("a.jpg", 50, 40);
    // The same file given twice in one command is imported twice; verify counts 2.
    ASSERT_EQ(Vault({"import", picture, picture}).status, 0);
    auto sound = Vault({"verify"});
    EXPECT_EQ(sound.status, 0) << sound.out << sound.err;
    EXPECT_NE(sound.out.find("2 pictures checked, 0 problems found"), std::string::npos) << sound.out;

    const auto stamps = Stamps("Images");
    ASSERT_EQ(stamps.size(), 2u);
    const fs::path record = data / "Images" / (stamps[0] + ".dat");
    // Shortening the record by one byte damages it without removing it.
    fs::resize_file(record, fs::file_size(record) - 1);
    // Without its thumbnail, the second record is one half of a pair.
    fs::remove(data / "Images" / (stamps[1] + ".tmb"));
    auto damaged = Vault({"verify"});
    EXPECT_EQ(damaged.status, 1);
    // The damaged record is reported by its thumbnail's path, while the split pair below is
    // reported by its record's path.
    EXPECT_NE(damaged.out.find("damaged: " + (data / "Images" / (stamps[0] + ".tmb")).string()),
              std::string::npos)
        << damaged.out;
    EXPECT_NE(damaged.out.find("split pair: " + (data / "Images" / (stamps[1] + ".dat")).string()),
              std::string::npos)
        << damaged.out;
    // Verify only reports: it exits 1 for problems and leaves both damaged files in place.
    EXPECT_TRUE(fs::exists(record));
    EXPECT_TRUE(fs::exists(data / "Images" / (stamps[1] + ".dat")));
}

TEST_F(CliTest, VerifyDeepFindsRotAndRepairPutsRightWhatCanBePutRight) {
    Init();
    const std::string picture = MakePicture("a.jpg", 60, 40);
    ASSERT_EQ(Vault({"import", picture, picture, picture}).status, 0);
    const auto stamps = Stamps("Images");
    ASSERT_EQ(stamps.size(), 3u);
    const fs::path images = data / "Images";
    // One flipped bit inside the picture's own bytes: sizes and header stay
    // right, so only decoding the picture finds it.
    {
        std::fstream record(images / (stamps[0] + ".dat"), std::ios::in | std::ios::out | std::ios::binary);
        // The offset lands inside the stored picture data, past what a size or header check reads.
        record.seekp(16 + 276 + 4);
        record.put('\x55');
    }
    fs::remove(images / (stamps[1] + ".tmb"));
    // A leftover named like an unfinished temporary file, which only --repair removes.
    std::ofstream(images / ".9.tmb.AbCdEf.part") << "half written";

    auto shallow = Vault({"verify"});
    // Without --deep the changed byte goes unnoticed, because sizes and headers still check out.
    EXPECT_EQ(shallow.out.find("damaged: "), std::string::npos) << shallow.out;
    auto deep = Vault({"verify", "--deep"});
    EXPECT_EQ(deep.status, 1);
    EXPECT_NE(deep.out.find("damaged: " + (images / (stamps[0] + ".tmb")).string()), std::string::npos)
        << deep.out;

    auto repair = Vault({"verify", "--repair"});
    // Repair exits 0 even though the bit-flipped record is still there, since the record is kept
    // and not deleted.
    EXPECT_EQ(repair.status, 0) << repair.out;
    EXPECT_NE(repair.out.find("leftover: " + (images / ".9.tmb.AbCdEf.part").string()), std::string::npos);
    EXPECT_NE(repair.out.find("(removed)"), std::string::npos) << repair.out;
    // The picture that lost its thumbnail gets one again and shows in listings.
    EXPECT_NE(repair.out.find("listed again"), std::string::npos) << repair.out;
    EXPECT_FALSE(fs::exists(images / ".9.tmb.AbCdEf.part"));
    // The picture that had lost its thumbnail is listed again, and nothing was deleted.
    EXPECT_EQ(Stamps("Images").size(), 3u);
    EXPECT_TRUE(fs::exists(images / (stamps[0] + ".dat")));
}

TEST_F(CliTest, VerifyRepairMakesTheLargeThumbnailsAgainAndDropsThoseWithoutAPicture) {
    Init();
    ASSERT_EQ(Vault({"import", MakePicture("a.jpg", 800, 600), MakePicture("b.jpg", 600, 800)}).status, 0);
    const auto stamps = Stamps("Images");
    ASSERT_EQ(stamps.size(), 2u);
    // Large thumbnails sit in a separate cache folder, one .ltb file per stamp.
    const fs::path cache = data / "Thumbnails400";
    const fs::path first = cache / (stamps[0] + ".ltb");
    const fs::path second = cache / (stamps[1] + ".ltb");
    ASSERT_TRUE(fs::exists(first));
    ASSERT_TRUE(fs::exists(second));
    const auto made = fs::file_size(first);
    fs::remove(first);
    // Cut to 40 bytes, the second large thumbnail counts as broken.
    fs::resize_file(second, 40);
    // A large thumbnail in a folder the vault does not have has no picture behind it.
    fs::create_directories(cache / "Gone");
    std::ofstream(cache / "Gone" / "1.ltb") << "left behind";

    const auto repair = Vault({"verify", "--repair"});
    EXPECT_EQ(repair.status, 0) << repair.out;
    // Two made (one missing and one broken); one removed (the orphan, whose folder goes as well).
    EXPECT_NE(repair.out.find("Large thumbnails: 2 made, 1 removed."), std::string::npos) << repair.out;
    // The remade thumbnail has the same size as the one import made, so both ways produce the same
    // file.
    EXPECT_EQ(fs::file_size(first), made);
    EXPECT_GT(fs::file_size(second), 1000u);
    EXPECT_FALSE(fs::exists(cache / "Gone"));
    // Once everything is put right, a second repair finds nothing to do.
    const auto again = Vault({"verify", "--repair"});
    EXPECT_NE(again.out.find("Large thumbnails: 0 made, 0 removed."), std::string::npos) << again.out;

    // Deleted with its picture.
    ASSERT_EQ(Vault({"delete", "--yes", "Images/" + stamps[0]}).status, 0);
    // Deleting a picture also removes its large thumbnail and no other.
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second));
}

TEST_F(CliTest, ExportSkipsADamagedRecordNamingItAndExportsTheRest) {
    Init();
    const std::string a = MakePicture("a.png", 20, 20);
    const std::string b = MakePicture("b.png", 20, 20);
    const std::string c = MakePicture("c.png", 20, 20);
    ASSERT_EQ(Vault({"import", a, b, c}).status, 0);
    const auto stamps = Stamps("Images");
    const fs::path broken = data / "Images" / (stamps[1] + ".dat");
    // Truncating the record to zero bytes makes it unreadable.
    std::ofstream(broken, std::ios::trunc).close();  // a record of 0 bytes

    const fs::path out = dir / "out";
    fs::create_directories(out);
    auto exported = Vault({"export", "--to", out.string(), "Images"});
    // The failure makes the whole command exit 2, but only after the other pictures have been
    // written.
    EXPECT_EQ(exported.status, 2);
    EXPECT_NE(exported.err.find("Cannot export \"" + broken.string() + "\""), std::string::npos)
        << exported.err;
    EXPECT_NE(exported.err.find("2 of 3 pictures done, 1 failed."), std::string::npos) << exported.err;
    EXPECT_EQ(Slurp((out / "a.png").string()), Slurp(a));
    EXPECT_EQ(Slurp((out / "c.png").string()), Slurp(c));
    // The damaged picture leaves no partial file behind in the target.
    EXPECT_FALSE(fs::exists(out / "b.png"));
}

TEST_F(CliTest, NothingMakesTheToolWaitOnAFifo) {
    Init();
    const fs::path fifo = dir / "src/fifo.jpg";
    fs::create_directories(fifo.parent_path());
    // A named pipe with a picture's name. Opening it to read would block until a writer appears,
    // so the tool must reject it by type.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string picture = MakePicture("a.jpg", 20, 20);
    auto imported = Vault({"import", fifo.string(), picture});
    EXPECT_EQ(imported.status, 2);
    EXPECT_NE(imported.err.find("A FIFO, not a regular file"), std::string::npos) << imported.err;
    // The regular picture after the pipe is still imported.
    EXPECT_EQ(Stamps("Images").size(), 1u);

    const std::string stamp = Stamps("Images")[0];
    fs::remove(data / "Images" / (stamp + ".dat"));
    // The record is replaced by a pipe, so listing must fail with the same message instead of
    // hanging.
    ASSERT_EQ(::mkfifo((data / "Images" / (stamp + ".dat")).c_str(), 0600), 0);
    auto listed = Vault({"list", "Images"});
    EXPECT_EQ(listed.status, 2);
    EXPECT_NE(listed.err.find("A FIFO, not a regular file"), std::string::npos) << listed.err;

    fs::remove(data / "userdata.dat");
    // The same holds for the verifier file, and the message names that file.
    ASSERT_EQ(::mkfifo((data / "userdata.dat").c_str(), 0600), 0);
    auto folders = Vault({"folders"});
    EXPECT_EQ(folders.status, 2);
    EXPECT_NE(folders.err.find("userdata.dat\". A FIFO, not a regular file"), std::string::npos)
        << folders.err;
}

TEST_F(CliTest, ASecondWriterWaitsThenStopsWhileReadersGoOn) {
    Init();
    ASSERT_EQ(Vault({"mkdir", "Images/Trips"}).status, 0);
    // Another program holds the vault, as the window does for its whole run.
    const int lock = ::open((data / "quillmoor.lock").c_str(), O_RDWR | O_CLOEXEC);
    // O_CLOEXEC keeps this descriptor, and so the lock, from being inherited by the tools started
    // below.
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    // A writing command gives up with status 2 while the exclusive lock is held.
    auto writer = Vault({"mkdir", "Images/Other"});
    EXPECT_EQ(writer.status, 2);
    EXPECT_NE(writer.err.find("The vault is in use by another Quillmoor program."), std::string::npos)
        << writer.err;
    // Reading commands are not blocked by the lock.
    auto reader = Vault({"folders"});
    EXPECT_EQ(reader.status, 0) << reader.err;
    EXPECT_EQ(reader.out, "Images\nImages/Trips\n");
    ::close(lock);
    // Closing the descriptor above released the flock, so the same mkdir now succeeds.
    EXPECT_EQ(Vault({"mkdir", "Images/Other"}).status, 0);
}

TEST_F(CliTest, ANewPasswordMustOpenThePicturesAlreadyInTheVault) {
    Init();
    ASSERT_EQ(Vault({"import", MakePicture("a.jpg", 20, 20)}).status, 0);
    // Without the verifier file the vault looks as if it had no password, yet its pictures remain.
    fs::remove(data / "userdata.dat");  // lost, or emptied
    auto other = Run({"--password-stdin", "init"}, "another\n");
    EXPECT_EQ(other.status, 2);
    EXPECT_NE(other.err.find("This password does not open the pictures already in the vault."),
              std::string::npos)
        << other.err;
    // The refused init leaves no verifier file behind.
    EXPECT_FALSE(fs::exists(data / "userdata.dat"));
    // The pictures are keyed with the recovery key: the password alone never
    // opened them, the recovery key chooses it again.
    EXPECT_EQ(Run({"--password-stdin", "init"}).status, 2);
    // A key in the right shape that is not this vault's key is refused.
    auto wrongKey = Run({"--password-stdin", "recover"}, "2222-3333-4444-5555-6666-7777\nsecret\n");
    EXPECT_EQ(wrongKey.status, 2);
    EXPECT_NE(wrongKey.err.find("This is not the vault's recovery key"), std::string::npos) << wrongKey.err;
    // First line the recovery key, second line the password to choose; afterwards the picture
    // lists again.
    auto recovered = Run({"--password-stdin", "recover"}, recoveryKey + "\nsecret\n");
    EXPECT_EQ(recovered.status, 0) << recovered.err;
    EXPECT_EQ(Stamps("Images").size(), 1u);
}

TEST_F(CliTest, TheVaultIsPrivateToTheUser) {
    fs::create_directories(data / "Images/Old");
    // Folders made beforehand with looser modes, which the tool is expected to tighten to 0700.
    fs::permissions(data, fs::perms(0755));
    fs::permissions(data / "Images", fs::perms(0755));
    fs::permissions(data / "Images/Old", fs::perms(0775));
    Init();
    ASSERT_EQ(Vault({"mkdir", "Images/Trips"}).status, 0);
    ASSERT_EQ(Vault({"import", "--to", "Images/Trips", MakePicture("a.jpg", 20, 20)}).status, 0);
    // lstat does not follow symlinks, and masking with 0777 drops the file type bits, leaving only
    // the permission bits.
    const auto mode = [](const fs::path& path) {
        struct stat st {};
        ::lstat(path.c_str(), &st);
        return st.st_mode & 0777;
    };
    for (const fs::path& folder : {data, data / "Images", data / "Images/Old", data / "Images/Trips"}) {
        EXPECT_EQ(mode(folder), 0700u) << folder;
    }
    for (const auto& entry : fs::directory_iterator(data / "Images/Trips"))
        EXPECT_EQ(mode(entry.path()), 0600u);
    EXPECT_EQ(mode(data / "userdata.dat"), 0600u);
}

TEST_F(CliTest, NamesArePrintedWithTheirControlCharactersEscaped) {
    Init();
    // The file name holds a newline, a tab and an escape character. Unescaped, these would break
    // the line and tab layout of the listing or change the terminal's colours.
    const std::string odd = MakePicture("two\nlines\tand\x1b[31mred.png", 10, 10);
    ASSERT_EQ(Vault({"import", odd}).status, 0);
    const std::string stamp = Stamps("Images")[0];
    // Newline, tab and escape appear as \n, \t and \x1b, while the printable "[31m" that follows
    // stays as it is.
    EXPECT_EQ(Vault({"list", "Images"}).out, stamp + "\ttwo\\nlines\\tand\\x1b[31mred.png\t10x10\n");
}

// A full disk: every failure names the file and the reason, and nothing is
// left half written. Needs a small file system of its own, so root only.
TEST_F(CliTest, AFullDiskIsNamedAndLosesNothing) {
    const fs::path small = dir / "small";
    fs::create_directories(small);
    // Mounting needs privileges, so the test is skipped when the mount fails.
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small file system";
    // The destructor runs on every way out of the test, including failed ASSERTs. MNT_DETACH
    // unmounts even while something is still open there.
    struct Unmount {
        fs::path path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{small};
    // From here on, every Run and Init targets the small file system.
    data = small / "data";
    Init();
    const std::string kept = MakePicture("kept.png", 30, 30);
    ASSERT_EQ(Vault({"import", kept}).status, 0);
    // Fill what is left.
    {
        std::ofstream filler(small / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        // Writes blocks until one fails, which leaves the file system full.
        while (filler.write(block.data(), block.size())) {
        }
    }
    const fs::path big = dir / "src/big.bin";
    // The source file lives outside the small file system. Only the vault's own writes run out of
    // space.
    std::ofstream(big, std::ios::binary) << std::string(200000, 'b');
    auto imported = Vault({"import", big.string()});
    EXPECT_EQ(imported.status, 2);
    EXPECT_NE(imported.err.find("No space left on device"), std::string::npos) << imported.err;
    // The message names a file inside the data folder that could not be written.
    EXPECT_NE(imported.err.find("Cannot write file \"" + data.string() + "/"), std::string::npos)
        << imported.err;
    fs::remove(small / "filler");
    // After space is freed, verify finds no half-written file and no split pair. The earlier
    // picture is still the only one.
    auto report = Vault({"verify"});
    EXPECT_EQ(report.status, 0) << report.out << report.err;
    EXPECT_EQ(Stamps("Images").size(), 1u);

    // A data folder that cannot even be made says why.
    data = small / "other";
    // Takes more than the mount's whole size, so the data folder cannot be created.
    std::ofstream(small / "filler", std::ios::binary) << std::string(400000, 'x');
    auto init = Run({"--password-stdin", "init"});
    EXPECT_EQ(init.status, 2);
    // The reason given must be the lack of space, not a missing folder that follows from it.
    EXPECT_EQ(init.err.find("No such file or directory"), std::string::npos) << init.err;
    EXPECT_NE(init.err.find("No space left on device"), std::string::npos) << init.err;
}

// Every file is written under a temporary name and renamed into place, the
// thumbnail before its record: whenever the import is killed, each picture
// is absent, a thumbnail alone, or whole.
TEST_F(CliTest, KilledImportLeavesNoDamagedOrHalfWrittenPair) {
    Init();
    // A picture of some megabytes, so that encrypting it takes a while.
    const fs::path picture = dir / "src/noise.png";
    fs::create_directories(picture.parent_path());
    // Random noise hardly compresses, so the picture runs to megabytes and writing it takes long
    // enough for a kill to land mid-write.
    ASSERT_EQ(std::system(("convert -size 1400x1400 xc: +noise Random '" + picture.string() + "'").c_str()),
              0);
    std::vector<std::string> args = {"import"};
    // Eight copies of the same file make one long import, with several records written in a row.
    for (int i = 0; i < 8; ++i) args.push_back(picture.string());

    // Counts records by their .dat extension. Thumbnails alone and temporary files are not
    // counted.
    const auto records = [&] {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(data / "Images")) n += e.path().extension() == ".dat";
        return n;
    };
    // Each round waits until the import has written a record, then kills it a
    // moment later, somewhere in the writing of the next files.
    for (int extraMs : {0, 4, 9, 17, 30, 45}) {
        // Each round starts from the records already present, so it waits for a new one.
        const std::size_t before = records();
        const pid_t pid = Start(args);
        bool ended = false;
        // Polls every millisecond until a new record appears or the import ends by itself.
        while (records() == before && !ended) {
            ended = ::waitpid(pid, nullptr, WNOHANG) == pid;
            if (!ended) ::usleep(1000);
        }
        // An import that ended on its own has nothing left to kill, so the round is skipped.
        if (ended) continue;
        ::usleep(static_cast<useconds_t>(extraMs) * 1000);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    // The next command finishes what the kill cut off: no half pair, no
    // leftover, and every record that was written lists.
    const std::size_t written = records();
    // The count taken before verify must match the pictures verify checks and the pictures listed.
    // Whatever was cut off was completed or cleared, not lost.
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
    for (const char* command : {"init", "passwd", "recover", "rekey", "folders", "mkdir", "rename", "rmdir",
                                "import", "import-folder", "list", "export", "delete", "move", "verify"}) {
        // Each command appears in the general help on a line indented by two spaces and followed
        // by a space.
        EXPECT_NE(help.out.find(std::string("\n  ") + command + " "), std::string::npos) << command;
        auto one = Run({command, "--help"});
        EXPECT_EQ(one.status, 0) << command;
        // rfind with position 0 matches only at the start, so each command's own help must begin
        // with its usage line.
        EXPECT_EQ(one.out.rfind(std::string("Usage: quillmoor-cli ") + command, 0), 0u) << one.out;
    }
    auto unknown = Run({"--password-stdin", "frobnicate"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("unknown command"), std::string::npos);
    // "list" without its folder is refused with status 2.
    EXPECT_EQ(Run({"list"}).status, 2);  // an operand missing
}

// A strong vault's password seals its recovery key anew, rewriting no
// picture; a classic vault's encrypts every picture anew. Either way the old
// password is refused at once and every picture exports the same.
TEST_F(CliTest, PasswdChangesThePasswordAndEveryPictureExportsTheSame) {
    // One round for each form of vault, starting from an empty data folder each time.
    for (const bool strong : {true, false}) {
        SCOPED_TRACE(strong ? "strong" : "classic");
        fs::remove_all(data);
        if (strong)
            Init();
        else
            InitClassic();
        const std::string big = MakePicture("holiday.jpg", 400, 300);
        const std::string small = MakePicture("icon.png", 20, 40);
        ASSERT_EQ(Vault({"import", big, small}).status, 0);

        struct Refusal {
            std::string input;
            std::string message;
        };
        // In turn: the old password is wrong; the new-password line is missing; the new password
        // is empty.
        const Refusal refusals[] = {
            {"Secret\nnew secret\n", "Wrong password!"},
            {"secret\n", "No new password was given: with --password-stdin it goes on the second line"},
            {"secret\n\n", "Please enter a password!"},
        };
        // Each refusal must leave the verifier file exactly as it was.
        const std::string verifier = Slurp((data / "userdata.dat").string());
        for (const Refusal& refusal : refusals) {
            auto refused = Run({"--password-stdin", "passwd"}, refusal.input);
            EXPECT_EQ(refused.status, 2);
            EXPECT_NE(refused.err.find(refusal.message), std::string::npos) << refused.err;
            EXPECT_EQ(Slurp((data / "userdata.dat").string()), verifier);
        }
        // Snapshot of every file in the pictures folder, compared after the change.
        std::vector<std::string> records;
        for (const auto& entry : fs::directory_iterator(data / "Images"))
            records.push_back(Slurp(entry.path()));

        auto changed = Run({"--password-stdin", "passwd"}, "secret\nnew secret\n");
        ASSERT_EQ(changed.status, 0) << changed.err;
        std::vector<std::string> after;
        for (const auto& entry : fs::directory_iterator(data / "Images"))
            after.push_back(Slurp(entry.path()));
        if (strong) {
            EXPECT_EQ(changed.out, "The vault's password has been changed.\n");
            // A strong vault's verifier file starts with the sealed prefix and its hash settings.
            // Its picture files stay byte for byte the same.
            EXPECT_EQ(Slurp((data / "userdata.dat").string()).rfind("$sealed$v=1$m=131072,t=3,p=1$", 0), 0u);
            EXPECT_EQ(after, records);
        } else {
            EXPECT_EQ(changed.out,
                      "The vault's password has been changed; 2 of 2 pictures were encrypted anew.\n");
            // A classic vault keeps a hashed verifier, and every picture file is rewritten under
            // the new password.
            EXPECT_EQ(Slurp((data / "userdata.dat").string()).rfind("$argon2id$v=19$m=131072,t=3,p=1$", 0),
                      0u);
            EXPECT_NE(after, records);
        }
        // The change's state file is gone once the change is complete.
        EXPECT_FALSE(fs::exists(data / "quillmoor.password-change"));

        // Vault supplies the old password "secret", which must now be refused.
        auto old = Vault({"folders"});
        EXPECT_EQ(old.status, 2);
        EXPECT_NE(old.err.find("Wrong password!"), std::string::npos) << old.err;
        const fs::path out = dir / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        auto exported = Run({"--password-stdin", "export", "--to", out.string(), "Images"}, "new secret\n");
        ASSERT_EQ(exported.status, 0) << exported.err;
        EXPECT_EQ(Slurp((out / "holiday.jpg").string()), Slurp(big));
        EXPECT_EQ(Slurp((out / "icon.png").string()), Slurp(small));
    }
}

// rekey makes a classic vault strong under a fresh recovery key, which it
// prints; the password stays, and the key chooses another with recover.
TEST_F(CliTest, RekeyGivesARecoveryKeyThatRecoverTakes) {
    // A classic vault has no recovery key, so recover is refused below.
    InitClassic();
    const std::string picture = MakePicture("holiday.jpg", 300, 200);
    ASSERT_EQ(Vault({"import", picture}).status, 0);
    EXPECT_EQ(Run({"--password-stdin", "recover"}, "2222-3333-4444-5555-6666-7777\nother\n").status, 2);

    auto wrong = Run({"--password-stdin", "rekey"}, "Secret\n");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("Wrong password!"), std::string::npos) << wrong.err;
    auto rekeyed = Vault({"rekey"});
    ASSERT_EQ(rekeyed.status, 0) << rekeyed.err;
    // The message line comes first, then the key on its own line.
    const std::size_t at = rekeyed.out.find("\nRecovery key: ");
    ASSERT_NE(at, std::string::npos) << rekeyed.out;
    EXPECT_EQ(rekeyed.out.substr(0, at),
              "The vault has a new recovery key; 1 of 1 picture was encrypted anew.");
    // 15 is the length of "\nRecovery key: ". 29 is a key such as 2222-3333-4444-5555-6666-7777:
    // six groups of four plus five dashes.
    const std::string key = rekeyed.out.substr(at + 15, 29);
    // After rekey the verifier file is in the sealed form.
    EXPECT_EQ(Slurp((data / "userdata.dat").string()).rfind("$sealed$v=1$", 0), 0u);
    // rekey's state file is removed once it is done.
    EXPECT_FALSE(fs::exists(data / "quillmoor.rekey"));

    auto recovered = Run({"--password-stdin", "recover"}, key + "\nanother secret\n");
    ASSERT_EQ(recovered.status, 0) << recovered.err;
    // After recover, the earlier password "secret" no longer opens the vault.
    EXPECT_EQ(Vault({"folders"}).status, 2);
    const fs::path out = dir / "out";
    fs::create_directories(out);
    auto exported = Run({"--password-stdin", "export", "--to", out.string(), "Images"}, "another secret\n");
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(Slurp((out / "holiday.jpg").string()), Slurp(picture));
}

// ClassicVerifier=1 keeps new vaults classic, but never turns a sealed or
// hashed verifier file back; the tool says so, and will not re-key.
TEST_F(CliTest, ClassicVerifierNeverTurnsAVerifierFileBack) {
    Init();
    std::ofstream(data / "quillmoor.ini") << "[Security]\nClassicVerifier=1\n";
    // passwd still succeeds under the setting, and says on standard error why it does not apply.
    auto changed = Run({"--password-stdin", "passwd"}, "secret\nnew secret\n");
    ASSERT_EQ(changed.status, 0) << changed.err;
    EXPECT_NE(changed.err.find("ClassicVerifier=1 in quillmoor.ini does not apply to this vault: its "
                               "userdata.dat is sealed and keeps its form."),
              std::string::npos)
        << changed.err;
    // The verifier file keeps its sealed form.
    EXPECT_EQ(Slurp((data / "userdata.dat").string()).rfind("$sealed$", 0), 0u);
    // rekey is refused while the setting is present, and the message names the setting.
    auto rekey = Run({"--password-stdin", "rekey"}, "new secret\n");
    EXPECT_EQ(rekey.status, 2);
    EXPECT_NE(rekey.err.find("ClassicVerifier=1"), std::string::npos) << rekey.err;
}

// Killed while it re-encrypts, the change is finished by the next command,
// whichever of the two passwords it is given.
TEST_F(CliTest, AChangeOfPasswordCutOffIsFinishedByTheNextCommandWithEitherPassword) {
    // One round with the old password and one with the new, each on a freshly made classic vault.
    for (const char* given : {"secret", "new secret"}) {
        SCOPED_TRACE(given);
        fs::remove_all(data);
        InitClassic();
        std::vector<std::string> pictures;
        for (const char* name : {"a.png", "b.png", "c.png"}) pictures.push_back(MakePicture(name, 60, 60));
        std::vector<std::string> import = {"import"};
        import.insert(import.end(), pictures.begin(), pictures.end());
        ASSERT_EQ(Vault(import).status, 0);

        // The state file is written before the first picture changes and
        // removed after the new verifier, which takes a hash of a good part of
        // a second: there is time to kill the tool in between.
        const pid_t pid = Start({"passwd"}, "secret\nnew secret\n");
        // Start adds --password-stdin, so "passwd" reads the old and the new password from its two
        // input lines.
        const fs::path state = data / "quillmoor.password-change";
        // Until the state file is there, however long a busy machine takes to
        // get there, or the tool has ended without it.
        bool ended = false;
        // Polls every millisecond until the state file appears or the tool has ended.
        while (!fs::exists(state) && !ended) {
            ended = ::waitpid(pid, nullptr, WNOHANG) == pid;
            if (!ended) ::usleep(1000);
        }
        // The tool is killed only while it still runs. One that ended has already removed the
        // state file, and the assertion below reports that.
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        ASSERT_TRUE(fs::exists(state)) << "the change was not cut off half-way";

        // Either password opens the vault mid-change. The listing completes the change, says so,
        // and shows all three pictures.
        auto listed = Run({"--password-stdin", "list", "Images"}, std::string(given) + "\n");
        ASSERT_EQ(listed.status, 0) << listed.err;
        EXPECT_NE(listed.err.find("that was cut off (3 of 3 pictures encrypted anew)"), std::string::npos)
            << listed.err;
        EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 3);
        EXPECT_FALSE(fs::exists(state));

        // Afterwards only the new password opens the vault, in both rounds.
        EXPECT_EQ(Run({"--password-stdin", "folders"}, "secret\n").status, 2);
        const fs::path out = dir / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        auto exported = Run({"--password-stdin", "export", "--to", out.string(), "Images"}, "new secret\n");
        ASSERT_EQ(exported.status, 0) << exported.err;
        for (const std::string& picture : pictures) {
            EXPECT_EQ(Slurp((out / fs::path(picture).filename()).string()), Slurp(picture)) << picture;
        }
    }
}

// On a terminal the passwords are asked for, and what is typed is not shown.
TEST_F(CliTest, PasswordsTypedOnATerminalAreNotEchoed) {
    Init();
    int terminal = -1;
    // forkpty gives the child a new terminal as its standard streams. The parent talks to it
    // through `terminal`.
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // No --password-stdin, so the tool asks for the passwords on the terminal.
        std::string tool = QM_CLI_PATH, dataOption = "--data-dir", dataDir = data.string(),
                    command = "passwd";
        char* argv[] = {tool.data(), dataOption.data(), dataDir.data(), command.data(), nullptr};
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    std::string shown;
    // Reads what the tool shows until text appears (or the tool ends),
    // however long a busy machine makes the tool take.
    const auto until = [&](const std::string& text) {
        // poll waits with no timeout. A failed poll, or a read that returns nothing or an error
        // once the tool has closed its side, ends the wait with false.
        while (shown.find(text) == std::string::npos) {
            pollfd ready{terminal, POLLIN, 0};
            if (::poll(&ready, 1, -1) <= 0) return false;
            char buffer[256];
            const ssize_t n = ::read(terminal, buffer, sizeof buffer);
            if (n <= 0) return false;
            shown.append(buffer, static_cast<std::size_t>(n));
        }
        return true;
    };
    const auto type = [&](const std::string& text) {
        // Writing to the terminal is what the tool reads as keystrokes.
        ASSERT_EQ(::write(terminal, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    };
    ASSERT_TRUE(until("Enter your password below:")) << shown;
    type("secret\n");
    ASSERT_TRUE(until("Please enter the new password.")) << shown;
    type("typed twice\n");
    ASSERT_TRUE(until("Please repeat your password:")) << shown;
    type("typed twice\n");
    // This text never appears, so everything the tool shows is read until it ends, final message
    // included.
    until("never shown: read to the end");
    ::close(terminal);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // After the terminal is closed, the exit status shows whether the change succeeded.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    EXPECT_NE(shown.find("The vault's password has been changed"), std::string::npos) << shown;
    // Nothing typed shows up in the terminal output, so input echo was off while each password was
    // read.
    EXPECT_EQ(shown.find("secret"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("typed"), std::string::npos) << shown;
    // The password typed twice is now the vault's password.
    EXPECT_EQ(Run({"--password-stdin", "folders"}, "typed twice\n").status, 0);
}

}  // namespace
