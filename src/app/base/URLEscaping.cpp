/*
 * Percent-encodes text for links: every byte except ASCII letters, digits, "-._~" and a caller's
 * keep set becomes %XX. mailtoURL and webURL apply this with their own keep sets and add the
 * scheme.
 */
#include "app/base/URLEscaping.h"

#include <algorithm>
#include <cctype>

std::string percentEncoded(std::string_view text, std::string_view keep) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Testing byte < 128 first keeps a UTF-8 byte from passing std::isalnum under some locale.
        // A space becomes "%20" by the hex table.
        if ((byte < 128 && std::isalnum(byte)) ||
            std::string_view("-._~").find(c) != std::string_view::npos ||
            keep.find(c) != std::string_view::npos) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 15]);
        }
    }
    return out;
}

std::string mailtoURL(std::string_view address) {
    return "mailto:" + percentEncoded(address, "@+!$'*,;=");
}

std::string webURL(std::string_view address) {
    // An address shorter than four characters does not begin with "http".
    const bool http = address.size() >= 4 &&
                      std::equal(address.begin(), address.begin() + 4, "http", [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) == b;
                      });
    // Keeping "%" leaves any escapes already in the address as they are.
    const std::string encoded = percentEncoded(address, ":/?#[]@!$&'()*+,;=%");
    return http ? encoded : "http://" + encoded;
}
