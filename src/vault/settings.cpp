#include "vault/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "platform/errors.h"
#include "platform/hex.h"
#include "platform/filesystem.h"
#include "platform/streams.h"

namespace qm {

namespace {

constexpr const char* kScreen = "Screen";
constexpr const char* kThumbs = "Thumbs";
constexpr const char* kSecurity = "Security";
constexpr const char* kVault = "Vault";
constexpr const char* kBrowse = "Browse";

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Section and key names match regardless of ASCII case, as profile files do.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

std::string_view Trim(std::string_view s) {
    const char* blanks = " \t";
    std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    std::size_t last = s.find_last_not_of(blanks);
    return s.substr(first, last - first + 1);
}

// The settings file as its lines, edited in place so that whatever a user
// added (sections, keys, comments, order) survives a write.
class IniDocument {
public:
    explicit IniDocument(std::string_view text) {
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find_first_of("\r\n", start);
            if (end == std::string_view::npos) end = text.size();
            lines_.emplace_back(text.substr(start, end - start));
            if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
                ++end;
            start = end + 1;
        }
    }

    std::optional<std::string> Read(std::string_view section, std::string_view key) const {
        bool inSection = false;
        for (const std::string& line : lines_) {
            if (auto sectionName = SectionName(line)) {
                inSection = SameName(*sectionName, section);
            } else if (inSection) {
                std::string_view value;
                auto keyName = KeyOf(line, &value);
                if (keyName && SameName(*keyName, key)) return std::string(value);
            }
        }
        return std::nullopt;
    }

    void Write(std::string_view section, std::string_view key, const std::string& value) {
        const std::string line = std::string(key) + "=" + value;
        std::size_t sectionLine = FindSection(section);
        if (sectionLine == lines_.size()) {
            if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
            lines_.push_back("[" + std::string(section) + "]");
            lines_.push_back(line);
            return;
        }
        // Replace the key in its section, or add it after the section's last entry.
        std::size_t insertAt = sectionLine + 1;
        for (std::size_t i = sectionLine + 1; i < lines_.size() && !SectionName(lines_[i]); ++i) {
            std::string_view ignored;
            auto name = KeyOf(lines_[i], &ignored);
            if (name && SameName(*name, key)) {
                lines_[i] = line;
                return;
            }
            if (!Trim(lines_[i]).empty()) insertAt = i + 1;
        }
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), line);
    }

    std::string Text() const {
        std::string text;
        for (const std::string& line : lines_) text += line + "\n";
        return text;
    }

private:
    static std::optional<std::string_view> SectionName(std::string_view line) {
        line = Trim(line);
        if (line.empty() || line.front() != '[') return std::nullopt;
        std::size_t close = line.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        return Trim(line.substr(1, close - 1));
    }

    // The key of a "key=value" line (value trimmed into *value); nothing for
    // blank lines, comments and lines without "=".
    static std::optional<std::string_view> KeyOf(std::string_view line, std::string_view* value) {
        std::string_view trimmed = Trim(line);
        if (trimmed.empty() || trimmed.front() == ';') return std::nullopt;
        std::size_t eq = trimmed.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        *value = Trim(trimmed.substr(eq + 1));
        return Trim(trimmed.substr(0, eq));
    }

    std::size_t FindSection(std::string_view section) const {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            auto name = SectionName(lines_[i]);
            if (name && SameName(*name, section)) return i;
        }
        return lines_.size();
    }

    std::vector<std::string> lines_;
};

bool ReadWholeFile(const std::string& path, std::string& text) {
    // Only a regular file is read: a folder of that name would make the
    // stream library throw instead of reporting a failed read.
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int ReadInteger(const IniDocument& ini, std::string_view section, std::string_view key, int fallback) {
    auto text = ini.Read(section, key);
    if (!text) return fallback;
    return ParseSettingsInteger(*text).value_or(fallback);
}

}  // namespace

std::optional<std::int32_t> ParseSettingsInteger(std::string_view text) {
    // Hexadecimal: 32 bits taken as two's complement, so "$FFFFFFFF" is -1.
    std::string_view hex;
    if (!text.empty() && text[0] == '$')
        hex = text.substr(1);
    else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        hex = text.substr(2);
    if (hex.data() != nullptr) {
        if (hex.empty()) return std::nullopt;
        std::uint64_t value = 0;
        for (char c : hex) {
            int digit = platform::HexDigitValue(c);
            if (digit < 0) return std::nullopt;
            value = value * 16 + static_cast<std::uint64_t>(digit);
            if (value > 0xFFFFFFFFu) return std::nullopt;
        }
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }

    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > 2147483648LL) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > 2147483647LL) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

Settings ReadSettings(const std::string& path) {
    std::string text;
    ReadWholeFile(path, text);  // a missing or unreadable file reads as empty
    const IniDocument ini(text);

    Settings settings;
    settings.left = ReadInteger(ini, kScreen, "Left", -1);
    settings.top = ReadInteger(ini, kScreen, "Top", -1);
    settings.width = ReadInteger(ini, kScreen, "Width", -1);
    settings.height = ReadInteger(ini, kScreen, "Height", -1);
    settings.splitter = ReadInteger(ini, kScreen, "Splitter", 160);
    settings.thumbSize = ReadInteger(ini, kThumbs, "Size", 1);
    settings.sortOrder = ReadInteger(ini, kThumbs, "Sort", 0);
    settings.lastFolder = ini.Read(kBrowse, "Folder").value_or(std::string());
    // An empty phrase would key every file with next to nothing: the default.
    auto phrase = ini.Read(kSecurity, "VerifierPhrase");
    if (phrase && !phrase->empty()) settings.verifierPhrase = *phrase;
    settings.classicVerifier = ReadInteger(ini, kSecurity, "ClassicVerifier", 0) != 0;
    const int autoLock = ReadInteger(ini, kSecurity, "AutoLockMinutes", kDefaultAutoLockMinutes);
    settings.autoLockMinutes =
        autoLock < 0 ? kDefaultAutoLockMinutes : std::min(autoLock, kMaxAutoLockMinutes);
    settings.strengthenOffered = ReadInteger(ini, kVault, "StrengthenOffered", 0) != 0;
    return settings;
}

namespace {

// Reads the file, lets edit change it, and writes it whole. Raises
// "Unable to write to <path>: <the reason>".
void EditSettings(const std::string& path, const std::function<void(IniDocument&)>& edit) {
    const auto failure = [&path](const std::string& reason) {
        return WriteError("Unable to write to " + path + ": " + reason, path, reason);
    };

    std::string text;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        // A file we may not write (read-only, say) stays as it is; one we
        // cannot read would lose the user's own sections if replaced.
        if (!S_ISREG(st.st_mode)) throw failure(platform::NotARegularFileReason(st.st_mode));
        if (access(path.c_str(), W_OK) != 0) throw failure(platform::SystemReason(errno));
        if (!ReadWholeFile(path, text)) throw failure("It cannot be read");
    }

    IniDocument ini(text);
    edit(ini);
    const std::string out = ini.Text();

    // The whole file or none of it: written beside and renamed into place.
    try {
        FileStream file(path, FileStream::Mode::Create);
        file.WriteBuffer(out.data(), static_cast<std::int64_t>(out.size()));
        file.Commit();
    } catch (const StreamError& e) {
        throw failure(e.Reason());
    } catch (const Error& e) {
        throw failure(e.what());
    }
}

}  // namespace

void RememberStrengthenOffered(const std::string& path) {
    EditSettings(path, [](IniDocument& ini) { ini.Write(kVault, "StrengthenOffered", "1"); });
}

void WriteSettings(const std::string& path, const Settings& settings) {
    EditSettings(path, [&](IniDocument& ini) {
        ini.Write(kScreen, "Left", std::to_string(settings.left));
        ini.Write(kScreen, "Top", std::to_string(settings.top));
        ini.Write(kScreen, "Width", std::to_string(settings.width));
        ini.Write(kScreen, "Height", std::to_string(settings.height));
        ini.Write(kScreen, "Splitter", std::to_string(settings.splitter));
        if (settings.thumbSize >= 0 && settings.thumbSize <= 3) {
            ini.Write(kThumbs, "Size", std::to_string(settings.thumbSize));
        }
        ini.Write(kThumbs, "Sort", std::to_string(settings.sortOrder));
        // A line of its own: a name with a line break cannot be stored.
        if (settings.lastFolder.find_first_of("\r\n") == std::string::npos)
            ini.Write(kBrowse, "Folder", settings.lastFolder);
    });
}

}  // namespace qm
