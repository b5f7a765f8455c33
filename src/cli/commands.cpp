/*
 * Holds a table with one entry per command: its help texts, the options it accepts, its operand
 * counts, the access it needs and the function that runs it. RunCommand finds the entry by name,
 * rejects options its takes bits do not allow and operand counts out of range, builds a Session,
 * unlocks it unless the command reads its own passwords, installs the interrupt handler and runs
 * the function. The runners resolve tree paths and FOLDER/STAMP references through the Session,
 * call a vault operation with a ProgressBar, and turn its OperationResult into messages and an
 * exit status through Summarize. HelpText builds both the tool's help and one command's help from
 * the same table.
 */
#include "cli/commands.h"

#include <cctype>
#include <filesystem>
#include <functional>
#include <iostream>
#include <vector>

#include "cli/session.h"
#include "cli/terminal.h"
#include "platform/filesystem.h"
#include "vault/catalogue.h"
#include "vault/folder_names.h"
#include "vault/folder_ops.h"
#include "vault/folder_tree.h"
#include "vault/import.h"
#include "vault/large_thumbnails.h"
#include "vault/layout.h"
#include "vault/operation_summary.h"
#include "vault/picture_ops.h"
#include "vault/secret_text.h"
#include "vault/settings.h"
#include "vault/vault_check.h"
#include "vault/verifier.h"

namespace qm::cli {
namespace {

// Which options a command takes besides the common ones.
enum Takes : unsigned {
    // Each value is its own bit, so an entry's takes can combine several; import's kTo |
    // kDuplicates is 9, and RunCommand tests each option's bit with & before anything is opened.
    kNothing = 0,
    kTo = 1,          // --to
    kYes = 2,         // --yes
    kCheck = 4,       // --deep, --repair
    kDuplicates = 8,  // --allow-duplicates
};

// One row of the table that Commands returns. HelpText prints usage, summary and details;
// RunCommand checks the options against takes and the operand count against minArgs and maxArgs,
// then calls run.
struct Command {
    const char* name;
    const char* usage;
    const char* summary;
    const char* details;
    unsigned takes;
    // Readers take no lock, so they run while the window is open; writers
    // hold the vault's lock for the whole command.
    Vault::Access access;
    // Inclusive bounds on line.arguments.size(), checked in RunCommand before the Session is
    // built; mkdir uses 1 and 1, and import uses 1 and kAny.
    std::size_t minArgs;
    std::size_t maxArgs;  // kAny: any number
    std::function<int(const CommandLine&, Session&)> run;
    // The command asks for its passwords itself; the others are run once
    // the vault is unlocked.
    bool ownsPasswords = false;
};

// The largest size_t, so no real operand count can exceed it; RunCommand skips the upper bound
// when maxArgs equals it.
constexpr std::size_t kAny = static_cast<std::size_t>(-1);

// The window's name dialogs apply the same rules, in the same words.
void CheckFolderName(const std::string& name) {
    // Any problem other than None becomes a CliError carrying the shared message, which main
    // prints and then exits with status 2.
    const FolderNameProblem problem = qm::CheckFolderName(name);
    if (problem != FolderNameProblem::None) throw CliError(FolderNameMessage(problem));
}

// Splits "Images/Trips/2019" into its parent's tree path and its last name.
std::pair<std::string, std::string> SplitTreePath(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // The loop above dropped trailing slashes but never the last character, so "/" stays "/". For
    // "Images/Trips/2019/" the last slash is then at index 12, giving {"Images/Trips", "2019"}. A
    // path with no slash, such as "Images", gives an empty parent.
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {"", path};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

// Resolved against the process's current directory and normalized lexically, without touching the
// disk, so "./a/../b.jpg" becomes the current directory plus "/b.jpg".
std::string AbsolutePath(const std::string& path) {
    return std::filesystem::absolute(path).lexically_normal().string();
}

bool Confirmed(const CommandLine& line, const std::string& question) {
    if (line.yes) return true;
    // Without --yes a question needs a terminal on standard input. With --password-stdin that
    // input carries the password, so the question is refused here and a CliError is raised.
    if (line.passwordStdin || !StdinIsTerminal()) {
        throw CliError("Nothing was deleted: add --yes to confirm without a question");
    }
    return AskYesNo(question);
}

// A command given without --to works on the root folder.
std::string ToFolderOrRoot(const CommandLine& line) {
    return line.to.value_or(kRootFolderName);
}

// Tells what an operation could not do, and what it has to say about what
// it did; with pastTense, a finished one ends with the line the window shows
// ("Exported 3 pictures (1 under a new name)"). The exit status says whether
// anything failed.
int Summarize(const OperationResult& result, const char* verb, const char* pastTense = nullptr) {
    // Warnings come first, each as its path and reason; they never change the exit status.
    for (const Problem& warning : result.warnings) {
        std::cerr << EscapedName(warning.path) << ": " << EscapedName(warning.reason) << '\n';
    }
    for (const Problem& failure : result.failures) {
        std::cerr << "Cannot " << verb << " \"" << EscapedName(failure.path)
                  << "\": " << EscapedName(failure.reason) << '\n';
    }
    // Pictures skipped because a cut-off run had already imported them are only counted, and never
    // count as failures.
    if (result.skipped > 0) {
        std::cerr << result.skipped << (result.skipped == 1 ? " picture was" : " pictures were")
                  << " imported already by a run that was cut off, and skipped.\n";
    }
    // The tally is printed only when the run was stopped or something failed. With done 8, total
    // 10 and two failures it prints "8 of 10 pictures done, 2 failed."
    if (result.cancelled || !result.failures.empty()) {
        std::cerr << (result.cancelled ? "Stopped: " : "") << result.done << " of " << result.total
                  << " pictures done";
        if (!result.failures.empty()) std::cerr << ", " << result.failures.size() << " failed";
        std::cerr << ".\n";
    }
    // A cancelled run gets no past-tense line, only the tally above. The finished line goes to
    // standard output, while every problem goes to standard error.
    if (pastTense != nullptr && !result.cancelled) std::cout << DoneSummary(result, pastTense) << ".\n";
    // Warnings, skips and cancellation alone still return kExitOk; only failures return
    // kExitError.
    return result.failures.empty() ? kExitOk : kExitError;
}

void PrintRecoveryKey(const std::string& recoveryKey) {
    // The key goes alone to standard output and is flushed before the advice goes to standard
    // error, so output captured from stdout holds just this line.
    std::cout << "Recovery key: " << recoveryKey << '\n' << std::flush;
    std::cerr << "Write the recovery key down and keep it apart from this computer: with it a new password "
                 "can be chosen (\"quillmoor-cli recover\"), and it opens every picture.\n";
}

// The settings' ClassicVerifier keeps only classic vaults classic: a
// verifier file in another form is never turned back.
void TellClassicVerifierIgnored(const std::string& dataDir, std::optional<VerifierForm> form) {
    // The function stays silent when the form is unknown, already classic, or the settings do not
    // ask for classic. Any other form is named "hashed" unless it is Sealed.
    if (!form || *form == VerifierForm::Classic || !ReadSettings(SettingsFilePath(dataDir)).classicVerifier)
        return;
    std::cerr << "quillmoor-cli: ClassicVerifier=1 in quillmoor.ini does not apply to this vault: its "
              << kVerifierFileName << " is " << (*form == VerifierForm::Sealed ? "sealed" : "hashed")
              << " and keeps its form.\n";
}

int Init(const CommandLine& line, Session& session) {
    // The Session opens the vault and reads the new password itself, because this command owns its
    // passwords. An empty recovery key means there is no key to print.
    SecretText recoveryKey(session.ChoosePassword(line.passwordStdin));
    std::cout << "The vault in " << EscapedName(session.DataDir()) << " has its password.\n";
    if (!recoveryKey.Empty()) PrintRecoveryKey(recoveryKey.Text());
    return kExitOk;
}

int ChangePassword(const CommandLine& line, Session& session) {
    // The form is read before the change, so the notice below speaks of the verifier as it was
    // when the command began.
    const std::optional<VerifierForm> form = session.vault().StoredForm();
    const OperationResult result = session.ChangePassword(line.passwordStdin);
    // A total of 0 means no picture was rewritten. Otherwise the counts of re-encrypted pictures
    // are told, and any failures are left to Summarize.
    if (result.total == 0) {
        std::cout << "The vault's password has been changed.\n";
    } else {
        std::cout << "The vault's password has been changed; " << result.done << " of " << result.total
                  << (result.total == 1 ? " picture was" : " pictures were") << " encrypted anew.\n";
    }
    TellClassicVerifierIgnored(session.DataDir(), form);
    return Summarize(result, "encrypt anew");
}

int Recover(const CommandLine& line, Session& session) {
    // A wrong key leaves Session::Recover as a CliError, so the message below is printed only on
    // success.
    session.Recover(line.passwordStdin);
    std::cout << "The vault's password has been changed.\n";
    return kExitOk;
}

int Rekey(const CommandLine& line, Session& session) {
    SecretText recoveryKey(session.Rekey(line.passwordStdin));
    // Session::Rekey throws on a wrong password, so the result read here belongs to the re-keying
    // just done. The key is printed even when some pictures failed; Summarize then reports them
    // and sets the exit status.
    const OperationResult& result = session.vault().PasswordChangeResult();
    std::cout << "The vault has a new recovery key; " << result.done << " of " << result.total
              << (result.total == 1 ? " picture was" : " pictures were") << " encrypted anew.\n";
    PrintRecoveryKey(recoveryKey.Text());
    return Summarize(result, "encrypt anew");
}

// Prints depth-first, each parent before its children. Every line is a full tree path, built by
// appending "/name" to the parent's path, starting from the root folder's name.
void PrintTree(const FolderNode& node, const std::string& path) {
    std::cout << EscapedName(path) << '\n';
    for (const auto& child : node.children) PrintTree(child, path + "/" + child.name);
}

int Folders(const CommandLine&, Session& session) {
    PrintTree(BuildFolderTree(session.DataDir()), kRootFolderName);
    return kExitOk;
}

int MakeFolder(const CommandLine& line, Session& session) {
    // "Images/Trips/2019" gives the parent "Images/Trips" and the name "2019". The parent must
    // exist, because Session::Folder throws otherwise.
    const auto [parentPath, name] = SplitTreePath(line.arguments[0]);
    // A bare name such as "Trips" splits to an empty parent, so a folder beside the root cannot be
    // made.
    if (parentPath.empty()) throw CliError("Give the new folder's whole tree path, as Images/NAME");
    CheckFolderName(name);
    const FolderRef parent = session.Folder(parentPath);
    // Tree paths ignore the case of A-Z, so "trips" beside "Trips" could
    // never be told apart: it counts as the same folder.
    if (session.HasFolder(parent.treePath + "/" + name) ||
        CreateFolder(session.opened(), parent.diskPath, name) == CreateFolderResult::AlreadyExists) {
        throw CliError(kFolderExistsMessage);
    }
    return kExitOk;
}

int Rename(const CommandLine& line, Session& session) {
    const FolderRef folder = session.Folder(line.arguments[0]);
    // An empty names list marks the root folder.
    if (folder.names.empty()) throw CliError("You cannot rename the root folder.");
    const std::string& newName = line.arguments[1];
    CheckFolderName(newName);
    // The new path keeps the old parent, so renaming "Images/Trips" to "Travel" checks
    // "Images/Travel".
    const std::string parentPath = SplitTreePath(folder.treePath).first;
    const std::string newPath = parentPath + "/" + newName;
    // A change only of letter case, such as "trips" to "Trips", would find the folder itself under
    // the new path. The existence check is skipped for it, and only RenameFolder can refuse it.
    const bool caseOnly = SameTreePath(newPath, folder.treePath);
    if ((!caseOnly && session.HasFolder(newPath)) ||
        !RenameFolder(session.opened(), folder.diskPath, newName)) {
        throw CliError("Cannot rename \"" + EscapedName(folder.treePath) + "\" to \"" + EscapedName(newName) +
                       "\": a folder of that name is there already, or the move failed");
    }
    return kExitOk;
}

int RemoveFolder(const CommandLine& line, Session& session) {
    const FolderRef folder = session.Folder(line.arguments[0]);
    if (folder.names.empty()) throw CliError(kCannotDeleteRootMessage);
    // The question names only the folder's last name. A No answer returns kExitOk with nothing
    // deleted.
    if (!Confirmed(line, "Are you sure you want to remove the selected folder " +
                             EscapedName(folder.names.back()) +
                             "? All subfolder and files will be deleted too!")) {
        return kExitOk;
    }
    // DeleteFolder returns each entry it could not remove. All of them are reported, and one
    // CliError then covers the folder, so a partial delete exits with status 2.
    const std::vector<Problem> left = DeleteFolder(session.opened(), folder.diskPath);
    for (const Problem& problem : left) {
        std::cerr << "Cannot delete \"" << EscapedName(problem.path) << "\": " << EscapedName(problem.reason)
                  << '\n';
    }
    if (!left.empty()) {
        throw CliError("The folder \"" + EscapedName(folder.treePath) + "\" could not be deleted completely");
    }
    return kExitOk;
}

int Import(const CommandLine& line, Session& session) {
    const FolderRef dest = session.Folder(ToFolderOrRoot(line));
    std::vector<std::string> files;
    // Paths are made absolute here, against this process's current directory, before the vault
    // code sees them.
    for (const auto& file : line.arguments) files.push_back(AbsolutePath(file));
    ProgressBar bar("Importing");
    // The bar is passed by reference, so the import updates this one bar. Finish runs before
    // Summarize prints anything, keeping the messages off the bar's line.
    const auto result = ImportImages(session.opened(), session.Key(), files, dest.diskPath, std::ref(bar),
                                     {.allowDuplicates = line.allowDuplicates});
    bar.Finish();
    return Summarize(result, "import", "imported");
}

int ImportTree(const CommandLine& line, Session& session) {
    const FolderRef dest = session.Folder(ToFolderOrRoot(line));
    const std::string source = AbsolutePath(line.arguments[0]);
    // The source is checked before the bar appears, so a wrong path fails with no progress output.
    if (!std::filesystem::is_directory(source))
        throw CliError("\"" + EscapedName(source) + "\" is not a folder");
    ProgressBar bar("Importing");
    const auto result = ImportFolder(session.opened(), session.Key(), source, dest.diskPath, std::ref(bar),
                                     {.allowDuplicates = line.allowDuplicates});
    bar.Finish();
    // The warning is printed only when nothing was counted at all, neither a picture nor a
    // duplicate; a tree holding only duplicates is not reported as empty.
    if (result.total == 0 && result.duplicates == 0)
        std::cerr << "No pictures found in " << EscapedName(source) << ".\n";
    return Summarize(result, "import", "imported");
}

int List(const CommandLine& line, Session& session) {
    const FolderRef folder = session.Folder(line.arguments[0]);
    CatalogueReader reader(session.Key());
    for (const auto& name : session.PictureNames(folder)) {
        // After CatchInterrupt in RunCommand, an interrupt ends the listing between two pictures,
        // and the command still returns kExitOk.
        if (Interrupted()) break;
        const auto entry = reader.Entry(folder.diskPath, name, false);
        if (!entry) continue;  // deleted or moved meanwhile
        // Dropping the last four characters leaves the stamp that users type in FOLDER/STAMP.
        std::cout << EscapedName(name.substr(0, name.size() - 4)) << '\t' << EscapedName(entry->TopText())
                  << '\t' << entry->BottomText() << '\n';
    }
    return kExitOk;
}

// The pictures the references name: FOLDER/STAMP each, or (where folders are
// allowed) every picture of FOLDER.
std::vector<ItemTag> Pictures(const CommandLine& line, Session& session, bool foldersAllowed) {
    std::vector<ItemTag> tags;
    for (const auto& reference : line.arguments) {
        // Where folders are allowed, a reference that IsPicture rejects is taken as a folder and
        // expands to all of its pictures; Session::Folder throws if it is neither. Each tag
        // carries the disk path of a thumbnail file.
        if (foldersAllowed && !session.IsPicture(reference)) {
            const FolderRef folder = session.Folder(reference);
            for (const auto& name : session.PictureNames(folder))
                tags.push_back(ItemTag{folder.diskPath + "/" + name, {}});
        } else {
            tags.push_back(session.Picture(reference));
        }
    }
    return tags;
}

int Export(const CommandLine& line, Session& session) {
    if (!line.to) throw UsageError("export needs --to DIR");
    // DIR is checked before any reference is resolved, so a missing directory fails before any
    // work is done.
    if (!std::filesystem::is_directory(*line.to)) {
        throw CliError("The folder \"" + EscapedName(*line.to) + "\" does not exist");
    }
    const auto tags = Pictures(line, session, true);
    ProgressBar bar("Exporting");
    // DIR is made absolute against the current directory before the export.
    const auto result = ExportImages(session.Key(), tags, AbsolutePath(*line.to), std::ref(bar));
    bar.Finish();
    return Summarize(result, "export", "exported");
}

int Delete(const CommandLine& line, Session& session) {
    const auto tags = Pictures(line, session, false);
    // The count is that of the resolved tags. A reference that names no picture has already
    // thrown, so the question is never asked about a bad list.
    if (!Confirmed(line, "Are you sure you want to delete the " + std::to_string(tags.size()) + " images?")) {
        return kExitOk;
    }
    ProgressBar bar("Deleting");
    const auto result = DeleteImages(session.opened(), tags, std::ref(bar));
    bar.Finish();
    return Summarize(result, "delete");
}

int Move(const CommandLine& line, Session& session) {
    if (!line.to) throw UsageError("move needs --to FOLDER");
    // The target is resolved first, so a missing folder fails before the pictures are looked up.
    const FolderRef target = session.Folder(*line.to);
    const auto tags = Pictures(line, session, false);
    ProgressBar bar("Moving");
    const auto result = MoveImages(session.opened(), tags, target.diskPath, std::ref(bar));
    bar.Finish();
    return Summarize(result, "move");
}

const char* KindText(VaultFinding::Kind kind) {
    // Both kinds of split pair share one label. The return after the switch covers any value
    // outside the listed enumerators.
    switch (kind) {
        case VaultFinding::Kind::DamagedPair: return "damaged";
        case VaultFinding::Kind::ThumbnailWithoutRecord: return "split pair";
        case VaultFinding::Kind::RecordWithoutThumbnail: return "split pair";
        case VaultFinding::Kind::TemporaryFile: return "leftover";
    }
    return "problem";
}

int Verify(const CommandLine& line, Session& session) {
    ProgressBar bar("Checking");
    // The braces fill the check options in the order deep, then repair.
    const auto report = CheckVault(session.opened(), session.Key(), {line.deep, line.repair}, std::ref(bar));
    bar.Finish();
    std::size_t unrepaired = 0;
    for (const auto& finding : report.findings) {
        std::cout << KindText(finding.kind) << ": " << EscapedName(finding.path) << ": " << finding.detail;
        if (!finding.repair.empty()) std::cout << " (" << EscapedName(finding.repair) << ")";
        std::cout << '\n';
        // A finding counts as unrepaired when it records no repair, or when its repair text
        // contains "could not". Of three findings, one with no repair and one "could not remove
        // ..." leave one put right.
        if (finding.repair.empty() || finding.repair.find("could not") != std::string::npos) ++unrepaired;
    }
    std::cout << report.pairsChecked << " pictures checked, " << report.findings.size()
              << (report.findings.size() == 1 ? " problem" : " problems") << " found"
              << (line.repair ? ", " + std::to_string(report.findings.size() - unrepaired) + " put right"
                              : "")
              << (report.cancelled ? " (stopped early)" : "") << ".\n";
    // Large thumbnails are rebuilt only with --repair, and only when the check ran to its end.
    if (line.repair && !report.cancelled) {
        // The cache of large thumbnails is made again from the records: what
        // it lacks is no problem of the vault's, only work to do.
        const LargeThumbnailRepair rebuilt =
            RebuildLargeThumbnails(session.opened().DataDir(), session.Key());
        std::cout << "Large thumbnails: " << rebuilt.made << " made, " << rebuilt.removed << " removed.\n";
    }
    // Any unrepaired finding gives kExitFindings. Without --repair every finding counts, so one
    // finding is enough to give 1.
    return unrepaired == 0 ? kExitOk : kExitFindings;
}

const std::vector<Command>& Commands() {
    using A = Vault::Access;
    // The table is built once, on the first call, as a function-local static. Its order is the
    // order of the help listing.
    static const std::vector<Command> commands = {
        {"init", "init", "choose the vault's password (only when it has none)",
         "Asks for the new password twice on the terminal, or reads it once from\n"
         "standard input with --password-stdin, and prints the new vault's recovery\n"
         "key. When the vault already holds pictures, the password must be the one\n"
         "that opens them.",
         kNothing, A::Write, 0, 0, Init, true},
        {"passwd", "passwd", "change the vault's password",
         "Asks for the current password, then for the new one twice, on the terminal;\n"
         "with --password-stdin, reads the current one from the first line of standard\n"
         "input and the new one from the second. A vault with a recovery key seals it\n"
         "anew (one file is rewritten). A vault made by an older version encrypts every\n"
         "picture anew, which cannot be stopped half-way: if it is cut off, the next\n"
         "command, given either password, finishes it.",
         kNothing, A::Write, 0, 0, ChangePassword, true},
        {"recover", "recover", "choose a new password with the vault's recovery key",
         "Asks for the recovery key, then for the new password twice, on the terminal;\n"
         "with --password-stdin, reads the recovery key from the first line of standard\n"
         "input and the new password from the second. No picture is rewritten.",
         kNothing, A::Write, 0, 0, Recover, true},
        {"rekey", "rekey", "encrypt every picture anew under a fresh recovery key",
         "Asks for the password (with --password-stdin, one line of standard input),\n"
         "encrypts every picture anew under a fresh recovery key, and prints it. A vault\n"
         "made by an older version becomes strong: from then on its password only\n"
         "unseals the recovery key. Cannot be stopped half-way: if it is cut off, the\n"
         "next command, given the password, finishes it.",
         kNothing, A::Write, 0, 0, Rekey, true},
        {"folders", "folders", "show the vault's folders as tree paths", "", kNothing, A::Read, 0, 0,
         Folders},
        {"mkdir", "mkdir FOLDER", "create a folder, as Images/Trips/2019 (its parent must exist)", "",
         kNothing, A::Write, 1, 1, MakeFolder},
        {"rename", "rename FOLDER NAME", "give a folder a new name", "", kNothing, A::Write, 2, 2, Rename},
        {"rmdir", "rmdir [--yes] FOLDER", "delete a folder with all its pictures and folders",
         "Asks first on the terminal, unless --yes is given.", kYes, A::Write, 1, 1, RemoveFolder},
        {"import", "import [--to FOLDER] [--allow-duplicates] FILE...",
         "import picture files (into Images by default)",
         "Any file is taken; one that does not decode as a picture is kept at 0x0.\n"
         "Files that cannot be read are reported at the end (exit status 2); the\n"
         "others are imported. Running an import again that was cut off skips the\n"
         "files it had imported already. A file whose picture the folder holds\n"
         "already (same name and bytes) is left out and counted, unless\n"
         "--allow-duplicates is given.",
         kTo | kDuplicates, A::Write, 1, kAny, Import},
        {"import-folder", "import-folder [--to FOLDER] [--allow-duplicates] DIR",
         "import the pictures of a folder tree, recreating its folders",
         "Takes the files ending in .jpg .jpeg .tif .tiff .png .gif .bmp .heic .webp\n"
         ".avif .jxl, the camera raw extensions and the older formats the window's\n"
         "first filter names (any case); names beginning with \".\" are skipped, and\n"
         "the other files are counted. Pictures the folders hold already are left\n"
         "out as with import.",
         kTo | kDuplicates, A::Write, 1, 1, ImportTree},
        {"list", "list FOLDER", "show each picture's stamp, name and dimensions", "", kNothing, A::Read, 1, 1,
         List},
        {"export", "export --to DIR FOLDER/STAMP... | FOLDER",
         "decrypt pictures, or all of a folder, into DIR",
         "Each picture gets its own file's name; when DIR has a file of that name, or an\n"
         "earlier picture took it, it gets the next free \" (2)\", \" (3)\"... before its\n"
         "extension. Nothing in DIR is ever replaced.\n"
         "A damaged record is reported and skipped (exit status 2); the others are exported.",
         kTo, A::Read, 1, kAny, Export},
        {"delete", "delete [--yes] FOLDER/STAMP...", "delete pictures",
         "Asks first on the terminal, unless --yes is given.", kYes, A::Write, 1, kAny, Delete},
        {"move", "move FOLDER/STAMP... --to FOLDER", "move pictures into another folder",
         "Never replaces a picture in the target folder: a stamp taken there moves on\n"
         "to the next free one.",
         kTo, A::Write, 1, kAny, Move},
        {"verify", "verify [--deep] [--repair]", "check every picture; exit status 1 when anything is wrong",
         "Checks every pair's header against its length and its thumbnail, and reports\n"
         "damaged or split pairs and files left by interrupted writes.\n"
         "--deep  also decrypts every record and decodes every thumbnail and picture:\n"
         "        the format holds no checksum, so only this finds bits that rotted.\n"
         "--repair  removes leftovers and thumbnails without a record, and lists a\n"
         "        record without a thumbnail again. Damaged pictures are never deleted.\n"
         "        It also makes the missing large thumbnails and removes those left\n"
         "        without a picture.",
         kCheck, A::Write, 0, 0, Verify},
    };
    return commands;
}

// A linear search by exact, case-sensitive name. It returns a pointer into the static table, which
// lives until the program ends, or nullptr.
const Command* Find(const std::string& name) {
    for (const auto& command : Commands()) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

}  // namespace

std::string HelpText(const std::string& name) {
    const std::string common =
        "Options:\n"
        "  --data-dir DIR    the vault's data folder (default: the one the window uses)\n"
        "  --password-stdin  read the password from the first line of standard input\n"
        "  --help            show this help\n"
        "Exit status: 0 done, 1 verify found problems, 2 an error.\n";
    if (name.empty()) {
        std::string text =
            "Usage: quillmoor-cli [OPTIONS] COMMAND [ARGUMENTS]\n\n"
            "Works on the encrypted picture vault. Folders are tree paths such as\n"
            "Images/Trips/2019; pictures are FOLDER/STAMP as \"list\" shows them.\n\n"
            "Commands:\n";
        for (const auto& command : Commands()) {
            std::string usage = command.usage;
            // The usage is padded to 42 columns so the summaries line up. A longer usage keeps its
            // length, and its summary follows after one space.
            usage.resize(std::max<std::size_t>(usage.size(), 42), ' ');
            text += "  " + usage + " " + command.summary + "\n";
        }
        return text + "\n" + common;
    }
    const Command* command = Find(name);
    // An unknown name gives empty text, which main turns into a usage error.
    if (!command) return {};
    std::string summary = command->summary;
    // The table's summaries start in lower case; only their first letter is raised here, to open a
    // sentence.
    summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
    std::string text = std::string("Usage: quillmoor-cli ") + command->usage + "\n\n" + summary + ".\n";
    // Commands whose details are empty skip that paragraph.
    if (*command->details) text += command->details + std::string("\n");
    return text + "\n" + common;
}

int RunCommand(const CommandLine& line, const std::string& dataDir) {
    const Command* command = Find(line.command);
    if (!command) throw UsageError("unknown command \"" + line.command + "\"");
    // All option and operand checks come before the Session is built, so a usage mistake never
    // opens or locks the vault.
    if (line.to && !(command->takes & kTo)) throw UsageError(line.command + " takes no --to");
    if (line.yes && !(command->takes & kYes)) throw UsageError(line.command + " takes no --yes");
    if ((line.deep || line.repair) && !(command->takes & kCheck)) {
        throw UsageError(line.command + " takes no --deep or --repair");
    }
    if (line.allowDuplicates && !(command->takes & kDuplicates))
        throw UsageError(line.command + " takes no --allow-duplicates");
    if (line.arguments.size() < command->minArgs ||
        (command->maxArgs != kAny && line.arguments.size() > command->maxArgs)) {
        throw UsageError(std::string("usage: quillmoor-cli ") + command->usage);
    }
    Session session(dataDir);
    // Commands that own their passwords open the vault themselves. The others are unlocked here
    // with the access their entry names, Read or Write.
    if (!command->ownsPasswords) session.Unlock(line.passwordStdin, command->access);
    // The interrupt handler is installed after any password prompt in Unlock, right before the
    // command runs.
    CatchInterrupt();
    return command->run(line, session);
}

}  // namespace qm::cli
