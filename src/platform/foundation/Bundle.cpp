/*
 * Finds the files and texts of a bundle directory. Paths are looked up in the bundle's root and
 * its resource folders, and names that lead outside the bundle are refused. Info.plist is read on
 * first use and the result is cached. A strings table is read through FileManager and turned into
 * UTF-8 by `toUtf8`, then read either as a property-list dictionary or by `StringsParser`.
 * `StringsTable::index` must run after entries are added and before `find` or `entries` is used.
 * Tables are cached by name in `tables_`, so each file is read at most once per Bundle.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/TextEncoding.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>

#ifndef LUMIQ_RESOURCES_DIR
#define LUMIQ_RESOURCES_DIR "resources"
#endif

namespace platform {

namespace fs = std::filesystem;

namespace {

// A non-empty LUMIQ_BUNDLE takes precedence over the compiled-in folder; a set but empty variable
// falls back to it.
fs::path defaultBundlePath() {
    if (const char* env = std::getenv("LUMIQ_BUNDLE"); env && *env)
        return fs::path(env);
    return fs::path(LUMIQ_RESOURCES_DIR);
}

// A code point as UTF-8, U+FFFD for a surrogate or one past U+10FFFF.
void appendUtf8(std::string& out, std::uint32_t cp) {
    // Lone surrogates reach here from both decoders, and an octal escape can give a value up to
    // 0777, so this replacement is the one place bad code points are filtered.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    text_encoding::appendUtf8(out, cp);
}

// Strings tables were traditionally saved as UTF-16; everything here works in UTF-8.
std::string toUtf8(std::string bytes) {
    auto u8 = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    // A UTF-8 byte-order mark is removed and the rest is returned untouched.
    if (bytes.size() >= 3 && u8(0) == 0xEF && u8(1) == 0xBB && u8(2) == 0xBF)
        return bytes.erase(0, 3);
    bool littleEndian = false;
    std::size_t start = 0;
    if (bytes.size() >= 2 && u8(0) == 0xFF && u8(1) == 0xFE) {
        littleEndian = true;
        start = 2;
    } else if (bytes.size() >= 2 && u8(0) == 0xFE && u8(1) == 0xFF) {
        start = 2;
    } else if (bytes.size() >= 2 && u8(0) != 0 && u8(1) == 0) {
        littleEndian = true;
    } else if (!(bytes.size() >= 2 && u8(0) == 0 && u8(1) != 0)) {
        return bytes;
    }
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](std::size_t i) -> std::uint32_t {
        return littleEndian ? (u8(i) | (u8(i + 1) << 8)) : ((u8(i) << 8) | u8(i + 1));
    };
    // Stepping by two units, a trailing odd byte is dropped.
    for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
        std::uint32_t cp = unit(i);
        // A high surrogate joins only a following low one. D83D DE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = U+1F600. An unpaired surrogate falls through to appendUtf8 and becomes U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < bytes.size()) {
            const std::uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        appendUtf8(out, cp);
    }
    return out;
}

// A slice of a strings table's text, or of the strings decoded from its escapes.
struct Slice {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    bool decoded = false;
};

// Holds only a view of the text and a reference to the decoded buffer, so both must outlive the
// parser.
class StringsParser {
public:
    // Strings with escapes are decoded onto the end of `decoded`.
    StringsParser(std::string_view text, std::string& decoded) : s_(text), decoded_(decoded) {}

    // Hands each entry's key and value to `add`, in the order of the text.
    template <class Add> void parse(Add&& add) {
        // Every failed step calls recover, which always moves past the entry's start, so the loop
        // ends on any input.
        for (;;) {
            skipBlanksAndComments();
            if (i_ >= s_.size())
                break;
            const std::size_t start = i_;
            auto key = readString();
            if (!key) {
                recover(start);
                continue;
            }
            skipBlanksAndComments();
            // Shorthand entry.
            if (i_ < s_.size() && s_[i_] == ';') {
                // "key"; alone stands for "key" = "key";
                ++i_;
                add(*key, *key);
                continue;
            }
            if (i_ >= s_.size() || s_[i_] != '=') {
                recover(start);
                continue;
            }
            ++i_;
            skipBlanksAndComments();
            auto value = readString();
            if (!value) {
                recover(start);
                continue;
            }
            skipBlanksAndComments();
            if (i_ >= s_.size() || s_[i_] != ';') {
                recover(start);
                continue;
            }
            ++i_;
            add(*key, *value);
        }
    }

private:
    // Characters allowed in an unquoted key or value; anything else ends a bare word.
    static bool isBareChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '.' || c == '$' || c == ':' || c == '/' || c == '-';
    }

    void skipBlanksAndComments() {
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++i_;
            } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/') {
                // A line comment is consumed through its newline; an unclosed block comment
                // consumes the rest of the text.
                const std::size_t end = s_.find('\n', i_);
                i_ = end == std::string_view::npos ? s_.size() : end + 1;
            } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
                const std::size_t end = s_.find("*/", i_ + 2);
                i_ = end == std::string_view::npos ? s_.size() : end + 2;
            } else {
                break;
            }
        }
    }

    // A malformed entry is dropped up to the end of the line it began on, so one typing
    // mistake costs one entry and not the rest of the table.
    void recover(std::size_t start) {
        const std::size_t end = s_.find('\n', start);
        // Because end is never before start, the position always advances at least one character,
        // even when the entry began on a newline.
        i_ = end == std::string_view::npos ? s_.size() : std::max(end + 1, start + 1);
    }

    // Needs exactly `digits` hex digits and advances `j` as it goes, so callers pass a copy and
    // keep their place on failure; "00e9" gives 0xE9.
    std::optional<std::uint32_t> readHex(std::size_t& j, int digits) const {
        std::uint32_t value = 0;
        for (int k = 0; k < digits; ++k, ++j) {
            if (j >= s_.size() || text_encoding::hexDigitValue(s_[j]) < 0)
                return std::nullopt;
            value = value * 16 + static_cast<std::uint32_t>(text_encoding::hexDigitValue(s_[j]));
        }
        return value;
    }

    // The first closing quote or backslash from `j` on; the end of the text when none.
    std::size_t quoteOrEscape(std::size_t j) const {
        if (j >= s_.size())
            return s_.size();
        const char* from = s_.data() + j;
        const char* end = s_.data() + s_.size();
        const auto* quote = static_cast<const char*>(std::memchr(from, '"', end - from));
        const char* limit = quote ? quote : end;
        const auto* escape = static_cast<const char*>(std::memchr(from, '\\', limit - from));
        return static_cast<std::size_t>((escape ? escape : limit) - s_.data());
    }

    static Slice inText(std::size_t offset, std::size_t length) {
        return {static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(length), false};
    }

    // Returns nullopt, consuming nothing, when no string starts at the current position or a
    // quoted string never closes.
    std::optional<Slice> readString() {
        if (i_ >= s_.size())
            return std::nullopt;
        if (s_[i_] != '"') {
            std::size_t j = i_;
            while (j < s_.size() && isBareChar(s_[j]))
                ++j;
            if (j == i_)
                return std::nullopt;
            const Slice bare = inText(i_, j - i_);
            i_ = j;
            return bare;
        }
        // A string without escapes stays in the text; one with escapes is decoded a run of
        // plain text at a time.
        const std::size_t stop = quoteOrEscape(i_ + 1);
        if (stop == s_.size())
            return std::nullopt;
        if (s_[stop] == '"') {
            const Slice plain = inText(i_ + 1, stop - i_ - 1);
            i_ = stop + 1;
            return plain;
        }
        // Where this string's decoded bytes start, so they can be sliced out or rolled back.
        const std::size_t begin = decoded_.size();
        std::string& out = decoded_;
        std::size_t j = i_ + 1;
        while (j < s_.size()) {
            const std::size_t end = quoteOrEscape(j);
            if (end == s_.size())
                break;
            out.append(s_.data() + j, end - j);
            j = end;
            if (s_[j] == '"') {
                i_ = j + 1;
                return Slice{static_cast<std::uint32_t>(begin),
                             static_cast<std::uint32_t>(out.size() - begin), true};
            }
            // A backslash as the last character leaves the string unclosed.
            if (++j >= s_.size())
                break;
            const char e = s_[j++];
            switch (e) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'a':
                out += '\a';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'v':
                out += '\v';
                break;
            // With fewer than four hex digits following, the letter itself is kept and the digits
            // read as plain text.
            case 'u':
            case 'U': {
                std::size_t k = j;
                auto cp = readHex(k, 4);
                if (!cp) {
                    out += e;
                    break;
                }
                j = k;
                if (*cp >= 0xD800 && *cp <= 0xDBFF && j + 1 < s_.size() && s_[j] == '\\' &&
                    (s_[j + 1] == 'u' || s_[j + 1] == 'U')) {
                    std::size_t m = j + 2;
                    auto low = readHex(m, 4);
                    if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                        *cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
                        j = m;
                    }
                }
                appendUtf8(out, *cp);
                break;
            }
            default:
                // Up to three octal digits form a code point, not a byte: "\101" gives 65, "A".
                if (e >= '0' && e <= '7') {
                    std::uint32_t value = static_cast<std::uint32_t>(e - '0');
                    for (int k = 0; k < 2 && j < s_.size() && s_[j] >= '0' && s_[j] <= '7';
                         ++k, ++j)
                        value = value * 8 + static_cast<std::uint32_t>(s_[j] - '0');
                    appendUtf8(out, value);
                } else {
                    // \" \\ \' and any other character stand for themselves.
                    out += e;
                }
            }
        }
        out.resize(begin); // never closed: nothing of it is kept
        return std::nullopt;
    }

    std::string_view s_;
    std::string& decoded_;
    std::size_t i_ = 0;
};

// Searched in this order; the empty name is the bundle's root.
const std::vector<std::string>& resourceFolders() {
    static const std::vector<std::string> folders = {"", "images", "sounds", "html"};
    return folders;
}

} // namespace

// Both texts are copied into decoded_, so the views passed in need not outlive the call; the entry
// is not findable until index runs.
void StringsTable::add(std::string_view key, std::string_view value) {
    const auto append = [this](std::string_view text) {
        const Span span{static_cast<std::uint32_t>(decoded_.size()),
                        static_cast<std::uint32_t>(text.size()), true};
        decoded_.append(text);
        return span;
    };
    // The key is appended before the value.
    const Span keySpan = append(key);
    entries_.push_back({keySpan, append(value)});
}

// Linear probing over a power-of-two slot count, so masking replaces a modulo. A slot holds an
// entry index plus one, with zero meaning empty. The loop ends because index keeps at least half
// the slots empty.
std::size_t StringsTable::slotOf(std::string_view key) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = std::hash<std::string_view>{}(key) & mask;; slot = (slot + 1) & mask) {
        if (slots_[slot] == 0 || view(entries_[slots_[slot] - 1].key) == key)
            return slot;
    }
}

// The slot count is the least power of two, at least 16, that is at least twice the entries: 20
// entries give 16, 32, then 64.
void StringsTable::index() {
    std::size_t slots = 16;
    while (slots < entries_.size() * 2)
        slots *= 2;
    slots_.assign(slots, 0);
    size_ = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        std::uint32_t& slot = slots_[slotOf(view(entries_[i].key))];
        // size_ counts distinct keys, since a duplicate lands in its twin's occupied slot.
        size_ += slot == 0 ? 1 : 0;
        slot = static_cast<std::uint32_t>(i + 1); // a later twin replaces the earlier
    }
}

std::optional<std::string_view> StringsTable::find(std::string_view key) const {
    // Without index having run there are no slots, and the mask would wrap around.
    if (slots_.empty())
        return std::nullopt;
    const std::uint32_t entry = slots_[slotOf(key)];
    if (entry == 0)
        return std::nullopt;
    return view(entries_[entry - 1].value);
}

// Walking the slots yields each key once, with its last value; sorting makes the order independent
// of the hash.
std::vector<std::pair<std::string_view, std::string_view>> StringsTable::entries() const {
    std::vector<std::pair<std::string_view, std::string_view>> all;
    all.reserve(size_);
    for (const std::uint32_t entry : slots_)
        if (entry != 0)
            all.emplace_back(view(entries_[entry - 1].key), view(entries_[entry - 1].value));
    std::sort(all.begin(), all.end());
    return all;
}

// Spans hold offsets rather than pointers, so returning the table by value keeps them valid.
StringsTable parseStringsTable(std::string text) {
    StringsTable table;
    // Places are kept in 32 bits: a table of 4 GB or more is not read.
    if (text.size() >= std::numeric_limits<std::uint32_t>::max())
        return table;
    // The text is moved in before parsing so that the slices refer to the table's own copy.
    table.text_ = std::move(text);
    const auto span = [](Slice piece) {
        return StringsTable::Span{piece.offset, piece.length, piece.decoded};
    };
    StringsParser(table.text_, table.decoded_).parse([&](Slice key, Slice value) {
        table.entries_.push_back({span(key), span(value)});
    });
    table.index();
    return table;
}

// Built on first call from the environment or the compiled-in path.
Bundle& Bundle::mainBundle() {
    static Bundle bundle(defaultBundlePath());
    return bundle;
}

void Bundle::setMainBundlePath(const fs::path& path) {
    // The static object is overwritten, so references already taken from mainBundle see the new
    // path.
    mainBundle() = Bundle(path);
}

Bundle::Bundle(fs::path path) : path_(std::move(path)) {}

const Value& Bundle::infoDictionary() const {
    // A missing, unreadable or non-dictionary Info.plist is cached as an empty dictionary, so it
    // is not read again.
    if (!info_) {
        auto info = Value::readPropertyListFile(path_ / "Info.plist");
        info_ = (info && info->isDictionary()) ? std::move(*info) : Value(Value::Dictionary{});
    }
    return *info_;
}

const Value& Bundle::objectForInfoDictionaryKey(std::string_view key) const {
    return infoDictionary()[key];
}

std::string Bundle::bundleName() const {
    return objectForInfoDictionaryKey("CFBundleName").stringValue();
}

std::string Bundle::bundleIdentifier() const {
    return objectForInfoDictionaryKey("CFBundleIdentifier").stringValue();
}

std::optional<fs::path> Bundle::pathForResource(std::string_view name,
                                                std::string_view type) const {
    if (name.empty())
        return std::nullopt;
    // ".png" and "png" name the same type.
    if (!type.empty() && type.front() == '.')
        type.remove_prefix(1);
    std::string file(name);
    if (!type.empty()) {
        file += '.';
        file += type;
    }
    // A name from the brand file or a page is anyone's: it names a file of the bundle, never
    // one elsewhere by an absolute path or by ".." out of it.
    const fs::path asked(file);
    // Any ".." part is refused, even one that would stay inside, like "a/../b".
    if (asked.has_root_path() || std::any_of(asked.begin(), asked.end(),
                                             [](const fs::path& part) { return part == ".."; })) {
        Logf("The resource %@ is not read: its name leads out of the bundle", file);
        return std::nullopt;
    }

    // The error_code overloads make filesystem failures count as "not found" instead of throwing.
    std::error_code code;
    for (const std::string& folder : resourceFolders()) {
        const fs::path dir = folder.empty() ? path_ : path_ / folder;
        const fs::path exact = dir / file;
        if (fs::exists(exact, code))
            return exact;
        // The search by stem runs only when no type was given and the folder exists.
        if (!type.empty() || !fs::is_directory(dir, code))
            continue;
        // Without a type any extension will do; the first name in order wins, so the
        // answer does not depend on the order the folder lists its files in.
        const fs::path wanted = dir / fs::path(std::string(name));
        std::vector<fs::path> matches;
        for (const auto& entry : fs::directory_iterator(wanted.parent_path(), code)) {
            const fs::path& p = entry.path();
            // Stem and filename must be equal, so "app.png" matches "app" but "app.tar.gz", whose
            // stem is "app.tar", does not.
            if (p.stem() == wanted.filename() && p.has_extension() && entry.is_regular_file(code))
                matches.push_back(p);
        }
        if (!matches.empty())
            return *std::min_element(matches.begin(), matches.end());
    }
    return std::nullopt;
}

const StringsTable& Bundle::table(std::string_view name) const {
    // Missing files are cached as empty tables too, so each name touches the disk at most once.
    auto it = tables_.find(name);
    if (it != tables_.end())
        return it->second;
    StringsTable entries;
    auto contents =
        FileManager::defaultManager().contentsAtPath(path_ / (std::string(name) + ".strings"));
    if (contents) {
        std::string text = toUtf8(std::move(*contents));
        // A binary list starts with "bplist"; an XML one contains "<plist".
        const bool looksLikePlist =
            text.rfind("bplist", 0) == 0 || text.find("<plist") != std::string::npos;
        auto plist =
            looksLikePlist ? Value::fromPropertyList(std::string_view(text)) : std::nullopt;
        // Non-string values are skipped; bytes that look like a property list but fail to read, or
        // are not a dictionary, are parsed as a text strings table instead.
        if (plist && plist->isDictionary()) {
            for (const auto& [key, value] : *plist->dictionary())
                if (value.isString())
                    entries.add(key, *value.string());
            // Entries added one by one need this before lookups work.
            entries.index();
        } else {
            entries = parseStringsTable(std::move(text));
        }
    }
    return tables_.emplace(std::string(name), std::move(entries)).first->second;
}

std::string Bundle::localizedStringForKey(std::string_view key, std::string_view value,
                                          std::string_view table) const {
    // An empty table name means "Localizable".
    const auto& entries = this->table(table.empty() ? std::string_view("Localizable") : table);
    if (const auto text = entries.find(key))
        return std::string(*text);
    // A missing key with no fallback shows the key itself, so a missing text is seen.
    return std::string(value.empty() ? key : value);
}

} // namespace platform
