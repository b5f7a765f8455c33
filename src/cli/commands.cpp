#include "cli/commands.h"

#include <cctype>
#include <filesystem>
#include <functional>
#include <iostream>
#include <vector>

#include "cli/terminal.h"
#include "cli/vault_session.h"
#include "crypto/container.h"
#include "platform/filesystem.h"
#include "vault/catalogue.h"
#include "vault/folder_ops.h"
#include "vault/folder_tree.h"
#include "vault/import.h"
#include "vault/layout.h"
#include "vault/picture_ops.h"
#include "vault/vault_check.h"

namespace qm::cli {
namespace {

struct Command {
    const char* name;
    const char* usage;
    const char* summary;
    const char* details;
    bool takesTo;
    bool takesYes;
    std::size_t minArgs;
    std::size_t maxArgs;  // SIZE_MAX: any number
    std::function<int(const CommandLine&, VaultSession&)> run;
};

constexpr std::size_t kAny = static_cast<std::size_t>(-1);

// The characters a folder name may not hold: the window's name boxes refuse
// them too.
constexpr std::string_view kRefusedNameChars = "\"*/:<>?\\|";

void CheckFolderName(const std::string& name) {
    if (name.empty()) throw CliError("Please give the folder a name");
    if (name.front() == '.') throw CliError("A folder name cannot begin with \".\"");
    if (name.find_first_of(kRefusedNameChars) != std::string::npos) {
        throw CliError("A folder name cannot hold any of " + std::string(kRefusedNameChars));
    }
}

// Splits "Images/Trips/2019" into its parent's tree path and its last name.
std::pair<std::string, std::string> SplitTreePath(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {"", path};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

std::string AbsolutePath(const std::string& path) {
    return std::filesystem::absolute(path).lexically_normal().string();
}

bool Confirmed(const CommandLine& line, const std::string& question) {
    if (line.yes) return true;
    if (line.passwordStdin || !StdinIsTerminal()) {
        throw CliError("Nothing was deleted: add --yes to confirm without a question");
    }
    return AskYesNo(question);
}

std::string ToFolderOrRoot(const CommandLine& line) {
    return line.to.value_or(kRootFolderName);
}

int Init(const CommandLine& line, VaultSession& session) {
    session.ChoosePassword(line.passwordStdin);
    std::cout << "The vault in " << session.DataDir() << " has its password.\n";
    return kExitOk;
}

void PrintTree(const FolderNode& node, const std::string& path) {
    std::cout << path << '\n';
    for (const auto& child : node.children) PrintTree(child, path + "/" + child.name);
}

int Folders(const CommandLine&, VaultSession& session) {
    PrintTree(BuildFolderTree(session.DataDir()), kRootFolderName);
    return kExitOk;
}

int MakeFolder(const CommandLine& line, VaultSession& session) {
    const auto [parentPath, name] = SplitTreePath(line.arguments[0]);
    if (parentPath.empty()) throw CliError("Give the new folder's whole tree path, as Images/NAME");
    CheckFolderName(name);
    const FolderRef parent = session.Folder(parentPath);
    // Tree paths ignore the case of A-Z, so "trips" beside "Trips" could
    // never be told apart: it counts as the same folder.
    if (session.HasFolder(parent.treePath + "/" + name) ||
        CreateFolder(parent.diskPath, name) == CreateFolderResult::AlreadyExists) {
        throw CliError("Sorry, but the folder you want to create exist already!");
    }
    if (!platform::IsRealDirectory(parent.diskPath + "/" + name)) {
        throw CliError("Cannot create the folder \"" + parent.treePath + "/" + name + "\"");
    }
    return kExitOk;
}

int Rename(const CommandLine& line, VaultSession& session) {
    const FolderRef folder = session.Folder(line.arguments[0]);
    if (folder.names.empty()) throw CliError("You cannot rename the root folder.");
    const std::string& newName = line.arguments[1];
    CheckFolderName(newName);
    const std::string parentPath = SplitTreePath(folder.treePath).first;
    const std::string newPath = parentPath + "/" + newName;
    const bool caseOnly = SameTreePath(newPath, folder.treePath);
    if ((!caseOnly && session.HasFolder(newPath)) || !RenameFolder(folder.diskPath, newName)) {
        throw CliError("Cannot rename \"" + folder.treePath + "\" to \"" + newName +
                       "\": a folder of that name is there already, or the move failed");
    }
    return kExitOk;
}

int RemoveFolder(const CommandLine& line, VaultSession& session) {
    const FolderRef folder = session.Folder(line.arguments[0]);
    if (folder.names.empty()) throw CliError("You cannot delete the root folder.");
    if (!Confirmed(line, "Are you sure you want to remove the selected folder " + folder.names.back() +
                             "? All subfolder and files will be deleted too!")) {
        return kExitOk;
    }
    DeleteFolder(folder.diskPath, VaultRootPath(session.DataDir()));
    if (std::filesystem::exists(std::filesystem::symlink_status(folder.diskPath))) {
        throw CliError("The folder \"" + folder.treePath + "\" could not be deleted completely");
    }
    return kExitOk;
}

void ReportCancelled(const OperationResult& result, const char* what) {
    if (result.cancelled) {
        std::cerr << "Stopped: " << result.done << " of " << result.total << " pictures " << what << ".\n";
    }
}

int Import(const CommandLine& line, VaultSession& session) {
    const FolderRef dest = session.Folder(ToFolderOrRoot(line));
    std::vector<std::string> files;
    for (const auto& file : line.arguments) files.push_back(AbsolutePath(file));
    Container container(session.UserKey());
    ProgressBar bar("Importing");
    const auto result = ImportImages(container, files, dest.diskPath, std::ref(bar));
    bar.Finish();
    ReportCancelled(result, "imported");
    return kExitOk;
}

int ImportTree(const CommandLine& line, VaultSession& session) {
    const FolderRef dest = session.Folder(ToFolderOrRoot(line));
    const std::string source = AbsolutePath(line.arguments[0]);
    if (!std::filesystem::is_directory(source)) {
        throw CliError("\"" + source + "\" is not a folder");
    }
    Container container(session.UserKey());
    ProgressBar bar("Importing");
    const auto result = ImportFolder(container, source, dest.diskPath, std::ref(bar));
    bar.Finish();
    if (result.total == 0) std::cerr << "No pictures found in " << source << ".\n";
    ReportCancelled(result, "imported");
    return kExitOk;
}

int List(const CommandLine& line, VaultSession& session) {
    const FolderRef folder = session.Folder(line.arguments[0]);
    Container container(session.UserKey());
    const auto names = PairedThumbnailNames(folder.diskPath);
    for (const auto& name : names) {
        if (Interrupted()) break;
        const auto entry = ReadCatalogueEntry(container, folder.diskPath, name, false);
        if (!entry) continue;
        std::cout << name.substr(0, name.size() - 4) << '\t' << entry->TopText() << '\t'
                  << entry->BottomText() << '\n';
    }
    return kExitOk;
}

// The pictures the references name: FOLDER/STAMP each, or (where folders are
// allowed) every picture of FOLDER.
std::vector<ItemTag> Pictures(const CommandLine& line, VaultSession& session, bool foldersAllowed,
                              bool withSourcePath, Container& container) {
    std::vector<ItemTag> tags;
    for (const auto& reference : line.arguments) {
        if (foldersAllowed && !session.IsPicture(reference)) {
            const FolderRef folder = session.Folder(reference);
            for (const auto& name : PairedThumbnailNames(folder.diskPath)) {
                const std::string path = folder.diskPath + "/" + name;
                tags.push_back(ItemTag{path, {}});
            }
        } else {
            tags.push_back(session.Picture(reference));
        }
    }
    if (withSourcePath) {
        for (auto& tag : tags) tag.sourcePath = ReadRecordHeader(container, tag.RecordPath()).sourcePath;
    }
    return tags;
}

int Export(const CommandLine& line, VaultSession& session) {
    if (!line.to) throw UsageError("export needs --to DIR");
    if (!std::filesystem::is_directory(*line.to)) {
        throw CliError("The folder \"" + *line.to + "\" does not exist");
    }
    Container container(session.UserKey());
    const auto tags = Pictures(line, session, true, true, container);
    ProgressBar bar("Exporting");
    const auto result = ExportImages(container, tags, AbsolutePath(*line.to), std::ref(bar));
    bar.Finish();
    ReportCancelled(result, "exported");
    return kExitOk;
}

int Delete(const CommandLine& line, VaultSession& session) {
    Container container(session.UserKey());
    const auto tags = Pictures(line, session, false, false, container);
    if (!Confirmed(line, "Are you sure you want to delete the " + std::to_string(tags.size()) + " images?")) {
        return kExitOk;
    }
    ProgressBar bar("Deleting");
    const auto result = DeleteImages(tags, std::ref(bar));
    bar.Finish();
    ReportCancelled(result, "deleted");
    return kExitOk;
}

int Move(const CommandLine& line, VaultSession& session) {
    if (!line.to) throw UsageError("move needs --to FOLDER");
    const FolderRef target = session.Folder(*line.to);
    Container container(session.UserKey());
    const auto tags = Pictures(line, session, false, false, container);
    ProgressBar bar("Moving");
    const auto result = MoveImages(tags, target.diskPath, std::ref(bar));
    bar.Finish();
    ReportCancelled(result, "moved");
    return kExitOk;
}

const char* KindText(VaultFinding::Kind kind) {
    switch (kind) {
        case VaultFinding::Kind::DamagedPair: return "damaged";
        case VaultFinding::Kind::ThumbnailWithoutRecord: return "split pair";
        case VaultFinding::Kind::RecordWithoutThumbnail: return "split pair";
        case VaultFinding::Kind::TemporaryFile: return "leftover";
    }
    return "problem";
}

int Verify(const CommandLine&, VaultSession& session) {
    Container container(session.UserKey());
    ProgressBar bar("Checking");
    const auto report = CheckVault(container, VaultRootPath(session.DataDir()), std::ref(bar));
    bar.Finish();
    for (const auto& finding : report.findings) {
        std::cout << KindText(finding.kind) << ": " << finding.path << ": " << finding.detail << '\n';
    }
    std::cout << report.pairsChecked << " pictures checked, " << report.findings.size()
              << (report.findings.size() == 1 ? " problem" : " problems") << " found"
              << (report.cancelled ? " (stopped early)" : "") << ".\n";
    return report.findings.empty() ? kExitOk : kExitFindings;
}

const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {"init", "init", "choose the vault's password (only when it has none)",
         "Asks for the new password twice on the terminal, or reads it once from\n"
         "standard input with --password-stdin.",
         false, false, 0, 0, Init},
        {"folders", "folders", "show the vault's folders as tree paths", "", false, false, 0, 0, Folders},
        {"mkdir", "mkdir FOLDER", "create a folder, as Images/Trips/2019 (its parent must exist)", "", false,
         false, 1, 1, MakeFolder},
        {"rename", "rename FOLDER NAME", "give a folder a new name", "", false, false, 2, 2, Rename},
        {"rmdir", "rmdir [--yes] FOLDER", "delete a folder with all its pictures and folders",
         "Asks first on the terminal, unless --yes is given.", false, true, 1, 1, RemoveFolder},
        {"import", "import [--to FOLDER] FILE...", "import picture files (into Images by default)",
         "Any file is taken; one that does not decode as a picture is kept at 0x0.", true, false, 1, kAny,
         Import},
        {"import-folder", "import-folder [--to FOLDER] DIR",
         "import the pictures of a folder tree, recreating its folders",
         "Takes the files ending in .tif .gif .jpg .pcx .bmp .png .wmf .tga .pxm .wbmp\n"
         ".jp2 .crw or .psd (any case); names beginning with \".\" are skipped.",
         true, false, 1, 1, ImportTree},
        {"list", "list FOLDER", "show each picture's stamp, name and dimensions", "", false, false, 1, 1,
         List},
        {"export", "export --to DIR FOLDER/STAMP... | FOLDER",
         "decrypt pictures, or all of a folder, into DIR",
         "Each picture gets its own file's name; a file of that name in DIR is replaced.", true, false, 1,
         kAny, Export},
        {"delete", "delete [--yes] FOLDER/STAMP...", "delete pictures",
         "Asks first on the terminal, unless --yes is given.", false, true, 1, kAny, Delete},
        {"move", "move FOLDER/STAMP... --to FOLDER", "move pictures into another folder",
         "Never replaces a picture in the target folder.", true, false, 1, kAny, Move},
        {"verify", "verify", "check every picture; exit status 1 when anything is wrong",
         "Decrypts every pair, checks its header and thumbnail, and reports damaged or\n"
         "split pairs and files left by interrupted writes. It never deletes anything.",
         false, false, 0, 0, Verify},
    };
    return commands;
}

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
            usage.resize(std::max<std::size_t>(usage.size(), 42), ' ');
            text += "  " + usage + " " + command.summary + "\n";
        }
        return text + "\n" + common;
    }
    const Command* command = Find(name);
    if (!command) return {};
    std::string summary = command->summary;
    summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
    std::string text = std::string("Usage: quillmoor-cli ") + command->usage + "\n\n" + summary + ".\n";
    if (*command->details) text += command->details + std::string("\n");
    return text + "\n" + common;
}

int RunCommand(const CommandLine& line, const std::string& dataDir) {
    const Command* command = Find(line.command);
    if (!command) throw UsageError("unknown command \"" + line.command + "\"");
    if (line.to && !command->takesTo) throw UsageError(line.command + " takes no --to");
    if (line.yes && !command->takesYes) throw UsageError(line.command + " takes no --yes");
    if (line.arguments.size() < command->minArgs ||
        (command->maxArgs != kAny && line.arguments.size() > command->maxArgs)) {
        throw UsageError(std::string("usage: quillmoor-cli ") + command->usage);
    }
    VaultSession session(dataDir);
    if (line.command != "init") session.Unlock(line.passwordStdin);
    CatchInterrupt();
    return command->run(line, session);
}

}  // namespace qm::cli
