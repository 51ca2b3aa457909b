#include "app/messaging/ChatSmileys.h"

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Format.h"
#include "platform/web/LocalResource.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <map>
#include <unordered_map>
#include <vector>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A word that is an address keeps its characters: "http://x/:P" has no tongue in it.
bool isAddressWord(std::string_view word) {
    const std::string lower = platform::lowercase(word);
    return lower.find("://") != std::string::npos || lower.starts_with("www.") ||
           lower.starts_with("mailto:") || lower.starts_with("sip:") || lower.starts_with("xmpp:");
}

// Codes in the order they are replaced: longest first inside the first table, the Happy
// codes last.
const std::vector<std::pair<std::string_view, std::string_view>>& replacementOrder() {
    static const auto order = [] {
        std::vector<std::pair<std::string_view, std::string_view>> first;
        std::vector<std::pair<std::string_view, std::string_view>> last;
        for (const auto& smiley : ChatSmileys::all()) {
            for (const auto code : smiley.codes) {
                (smiley.name == "Happy" ? last : first).emplace_back(code, smiley.name);
            }
        }
        std::stable_sort(first.begin(), first.end(), [](const auto& a, const auto& b) {
            return a.first.size() > b.first.size();
        });
        first.insert(first.end(), last.begin(), last.end());
        return first;
    }();
    return order;
}

// Whether a code begins with the character: most characters of a word begin none.
bool beginsACode(char c) {
    static const auto firsts = [] {
        std::array<bool, 256> table{};
        for (const auto& [code, name] : replacementOrder())
            table[static_cast<unsigned char>(code.front())] = true;
        return table;
    }();
    return firsts[static_cast<unsigned char>(c)];
}

// The codes (places in the replacement order, in its order) that begin with the two
// characters, or none. Every code is at least two characters long.
const std::vector<std::size_t>* codesBeginningWith(char first, char second) {
    static const auto byBeginning = [] {
        std::unordered_map<unsigned, std::vector<std::size_t>> table;
        const auto& order = replacementOrder();
        for (std::size_t i = 0; i < order.size(); ++i)
            table[static_cast<unsigned char>(order[i].first[0]) * 256u +
                  static_cast<unsigned char>(order[i].first[1])]
                .push_back(i);
        return table;
    }();
    const auto found = byBeginning.find(static_cast<unsigned char>(first) * 256u +
                                        static_cast<unsigned char>(second));
    return found == byBeginning.end() ? nullptr : &found->second;
}

// Walks the word once; at each place the first code of the replacement order that starts
// there becomes its picture, so nothing written is searched again. With a bound, codes past
// its pictures stay as they are.
std::string replaceInWord(std::string_view word, ChatSmileys::PictureBound* bound) {
    std::string out;
    out.reserve(word.size());
    std::size_t i = 0;
    while (i < word.size()) {
        bool replaced = false;
        const std::vector<std::size_t>* codes = beginsACode(word[i]) && i + 1 < word.size()
                                                    ? codesBeginningWith(word[i], word[i + 1])
                                                    : nullptr;
        if (!codes) {
            out += word[i++];
            continue;
        }
        for (const std::size_t place : *codes) {
            const auto& [code, name] = replacementOrder()[place];
            if (word.substr(i).starts_with(code)) {
                if (bound && bound->left == 0) {
                    bound->codesLeftAsText = true;
                    out += code;
                    i += code.size();
                    replaced = true;
                    break;
                }
                if (bound)
                    --bound->left;
                out += "<img src=\"" + ChatSmileys::imageURL(name) + "\" />";
                i += code.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            out += word[i++];
        }
    }
    return out;
}

} // namespace

const std::vector<ChatSmileys::Smiley>& ChatSmileys::all() {
    static const std::vector<Smiley> smileys{
        {"Angry", "X-(", "msg.imchat.smiley.angry", "Angry", {"X-(", "X("}},
        {"BigGrin", ":-D", "msg.imchat.smiley.biggrin", "BigGrin", {":-D", ":D"}},
        {"Cool", "8-)", "msg.imchat.smiley.cool", "Cool", {"8-)", "8)"}},
        {"Crying", ":'(", "msg.imchat.smiley.crying", "Crying", {":'("}},
        {"Devil", ":-@", "msg.imchat.smiley.devil", "Devil", {":-@", ":@"}},
        {"Happy", ":-)", "msg.imchat.smiley.happy", "Happy", {":-)", ":)"}},
        {"Laughing", ":))", "msg.imchat.smiley.laughing", "Laughing", {":-))", ":))"}},
        {"Sad", ":-(", "msg.imchat.smiley.sad", "Sad", {":-(", ":("}},
        {"Surprised", ":-O", "msg.imchat.smiley.surprised", "Surprised", {":-O", ":O"}},
        {"TongueOut", ":-P", "msg.imchat.smiley.tongueout", "TongueOut", {":-P", ":P"}},
        {"Winking", ";-)", "msg.imchat.smiley.winking", "Winking", {";-)", ";)"}},
        {"Worried", ":-S", "msg.imchat.smiley.worried", "Worried", {":-S", ":S"}},
    };
    return smileys;
}

namespace {

// The smiley's picture file in the bundle, absolute ("" when the bundle lacks it). Every
// message asks: looked up on disk once for each bundle.
const std::string& smileyImagePath(std::string_view name) {
    static std::filesystem::path cachedBundle;
    static std::map<std::string, std::string, std::less<>> cached;
    const auto& bundle = platform::Bundle::mainBundle();
    if (bundle.bundlePath() != cachedBundle) {
        cached.clear();
        cachedBundle = bundle.bundlePath();
    }
    if (const auto found = cached.find(name); found != cached.end()) {
        return found->second;
    }
    const auto path = bundle.pathForResource(name, "svg");
    std::string absolute =
        path ? std::filesystem::absolute(*path).lexically_normal().string() : "";
    return cached.emplace(std::string(name), std::move(absolute)).first->second;
}

} // namespace

std::string ChatSmileys::imageURL(std::string_view name) {
    // The short address the web view reads from the bundle: a message is as long wherever the
    // program is installed.
    if (smileyImagePath(name).empty()) {
        return {};
    }
    return platform::ownResourceURL(std::string(name) + ".svg");
}

const ChatSmileys::Smiley* ChatSmileys::smileyForImagePath(std::string_view path) {
    std::string wanted = platform::lowercase(path);
    if (const auto resource = platform::ownResourceName(wanted)) {
        for (const auto& smiley : all()) {
            if (!smileyImagePath(smiley.name).empty() &&
                *resource == platform::lowercase(std::string(smiley.name) + ".svg")) {
                return &smiley;
            }
        }
        return nullptr;
    }
    // A file path or URL of the picture, as older transcripts name it.
    if (wanted.starts_with("file://")) {
        wanted.erase(0, 7);
    } else if (wanted.starts_with("file:")) {
        wanted.erase(0, 5);
    }
    for (std::size_t at = wanted.find("%20"); at != std::string::npos; at = wanted.find("%20")) {
        wanted.replace(at, 3, " ");
    }
    for (const auto& smiley : all()) {
        const std::string own = platform::lowercase(smileyImagePath(smiley.name));
        if (!own.empty() && own == wanted) {
            return &smiley;
        }
    }
    return nullptr;
}

bool ChatSmileys::mayHoldSmiley(std::string_view text) {
    return text.find_first_of("():") != std::string_view::npos;
}

namespace {

std::string replaceSmileysInText(std::string_view text, ChatSmileys::PictureBound* bound) {
    if (!ChatSmileys::mayHoldSmiley(text)) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (isBlank(text[i])) {
            out += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !isBlank(text[end])) {
            ++end;
        }
        const auto word = text.substr(i, end - i);
        out += isAddressWord(word) ? std::string(word) : replaceInWord(word, bound);
        i = end;
    }
    return out;
}

std::string replaceSmileysInMarkup(std::string_view markup, ChatSmileys::PictureBound* bound) {
    if (!ChatSmileys::mayHoldSmiley(markup)) {
        return std::string(markup);
    }
    std::string out;
    out.reserve(markup.size() + 64);
    std::size_t i = 0;
    while (i < markup.size()) {
        const std::size_t tag = markup.find('<', i);
        const std::size_t textEnd = tag == std::string_view::npos ? markup.size() : tag;
        out += replaceSmileysInText(markup.substr(i, textEnd - i), bound);
        if (tag == std::string_view::npos) {
            break;
        }
        // Well-formed markup escapes ">" in attribute values, so the tag ends at the next one.
        const std::size_t close = markup.find('>', tag);
        const std::size_t tagEnd = close == std::string_view::npos ? markup.size() : close + 1;
        out += markup.substr(tag, tagEnd - tag);
        i = tagEnd;
    }
    return out;
}

} // namespace

std::string ChatSmileys::replaceInText(std::string_view text) {
    return replaceSmileysInText(text, nullptr);
}

std::string ChatSmileys::replaceInMarkup(std::string_view markup) {
    return replaceSmileysInMarkup(markup, nullptr);
}

std::string ChatSmileys::replaceInMarkup(std::string_view markup, PictureBound& bound) {
    return replaceSmileysInMarkup(markup, &bound);
}
