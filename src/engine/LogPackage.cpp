/*
 * Builds a gzip-compressed ustar archive in memory. tarArchive reads each file whole and writes a
 * 512-byte header, then the content padded to whole 512-byte blocks. gzipped deflates the archive
 * through zlib into 256 KiB output chunks, and packLogFiles chains the two, putting the reason for
 * a failure in whyNot. zlib is looked up at run time through platform::loadOnce, so each
 * compression call first asks zlib() and returns nullopt when the library or one of its six
 * functions is missing. gunzipped reverses gzipped.
 */
#include "engine/LogPackage.h"

#include "platform/foundation/SharedLibrary.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

// Only its types come from the header; the library is opened at the first package.
#include <zlib.h>

namespace {

// The zlib entry points used here, typed from the header's own declarations so that the pointers
// match them.
struct ZLibrary {
    decltype(&deflateInit2_) deflateStart = nullptr;
    decltype(&deflate) deflateChunk = nullptr;
    decltype(&deflateEnd) deflateFinish = nullptr;
    decltype(&inflateInit2_) inflateStart = nullptr;
    decltype(&inflate) inflateChunk = nullptr;
    decltype(&inflateEnd) inflateFinish = nullptr;
};

// Null when libz.so.1 cannot be opened or any symbol is missing, because the lambda needs all six
// finds to succeed.
const ZLibrary* zlib() {
    return platform::loadOnce<ZLibrary>(
        {"libz.so.1"}, [](const platform::SharedLibrary& shared, ZLibrary& library) {
            return shared.find(library.deflateStart, "deflateInit2_") &&
                   shared.find(library.deflateChunk, "deflate") &&
                   shared.find(library.deflateFinish, "deflateEnd") &&
                   shared.find(library.inflateStart, "inflateInit2_") &&
                   shared.find(library.inflateChunk, "inflate") &&
                   shared.find(library.inflateFinish, "inflateEnd");
        });
}

// Fills the field with width-1 zero-padded octal digits and a terminating NUL; width 8 and 0644
// give "0000644".
void octal(char* field, std::size_t width, unsigned long long value) {
    std::snprintf(field, width, "%0*llo", static_cast<int>(width - 1), value);
}

} // namespace

std::optional<std::string>
tarArchive(const std::vector<std::pair<std::string, std::filesystem::path>>& files,
           std::string* whyNot) {
    std::string archive;
    for (const auto& [name, path] : files) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            if (whyNot)
                *whyNot = "The file " + path.string() + " cannot be read.";
            return std::nullopt;
        }
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Zeroed so that unused fields and the padding after the name are NUL.
        char header[512] = {};
        // Names longer than the field are cut; the packer's names are short.
        std::memcpy(header, name.data(), std::min<std::size_t>(name.size(), 99));
        // Mode 0644, uid 0 and gid 0, then the size and the current time as the modification time.
        octal(header + 100, 8, 0644);
        octal(header + 108, 8, 0);
        octal(header + 116, 8, 0);
        octal(header + 124, 12, content.size());
        octal(header + 136, 12, static_cast<unsigned long long>(std::time(nullptr)));
        // Ustar computes the checksum with its own field read as eight spaces.
        std::memset(header + 148, ' ', 8);
        // Type '0' marks a regular file.
        header[156] = '0';
        std::memcpy(header + 257, "ustar", 6);
        std::memcpy(header + 263, "00", 2);
        // Adds all 512 header bytes as unsigned values.
        unsigned sum = 0;
        for (unsigned char c : header)
            sum += c;
        // Writes six octal digits and a NUL, and the space at 155 completes the checksum field.
        std::snprintf(header + 148, 8, "%06o", sum);
        header[155] = ' ';
        archive.append(header, sizeof header);
        archive += content;
        // Pads the content to a block: 700 bytes get (512 - 188) % 512 = 324 zeros, and 1024 bytes
        // get none.
        archive.append((512 - content.size() % 512) % 512, '\0');
    }
    // Two zero blocks end the archive.
    archive.append(1024, '\0');
    return archive;
}

std::optional<std::string> gzipped(const std::string& data) {
    const ZLibrary* z = zlib();
    if (!z)
        return std::nullopt;
    z_stream stream{};
    // 15 + 16: a gzip wrapper around the deflate stream.
    if (z->deflateStart(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8,
                        Z_DEFAULT_STRATEGY, ZLIB_VERSION, sizeof(z_stream)) != Z_OK)
        return std::nullopt;
    std::string out;
    std::string chunk(256 * 1024, '\0');
    std::size_t offset = 0;
    int status = Z_OK;
    do {
        // Input goes to zlib in pieces of at most 2^30 bytes because avail_in is a uInt. Empty
        // data still makes one pass with Z_FINISH, which gives an empty gzip stream.
        const std::size_t piece = std::min<std::size_t>(data.size() - offset, 1 << 30);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + offset));
        stream.avail_in = static_cast<uInt>(piece);
        offset += piece;
        const int flush = offset >= data.size() ? Z_FINISH : Z_NO_FLUSH;
        // Deflate runs again while it fills the whole chunk, because a full chunk can mean more
        // output is waiting for this piece.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
            stream.avail_out = static_cast<uInt>(chunk.size());
            status = z->deflateChunk(&stream, flush);
            out.append(chunk.data(), chunk.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    } while (offset < data.size());
    z->deflateFinish(&stream);
    // Only Z_STREAM_END after the last Z_FINISH means the stream is complete.
    if (status != Z_STREAM_END)
        return std::nullopt;
    return out;
}

std::optional<std::string> gunzipped(const std::string& data) {
    const ZLibrary* z = zlib();
    if (!z)
        return std::nullopt;
    z_stream stream{};
    // The window bits 15 + 16 accept only a gzip wrapper.
    if (z->inflateStart(&stream, 15 + 16, ZLIB_VERSION, sizeof(z_stream)) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    std::string out;
    std::string chunk(256 * 1024, '\0');
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
        stream.avail_out = static_cast<uInt>(chunk.size());
        status = z->inflateChunk(&stream, Z_NO_FLUSH);
        out.append(chunk.data(), chunk.size() - stream.avail_out);
        // Z_BUF_ERROR with no input left means the stream ended early. Breaking stops the loop,
        // and the status then makes the result nullopt.
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            break;
    }
    z->inflateFinish(&stream);
    if (status != Z_STREAM_END)
        return std::nullopt;
    return out;
}

std::optional<std::string>
packLogFiles(const std::vector<std::pair<std::string, std::filesystem::path>>& files,
             std::string* whyNot) {
    auto archive = tarArchive(files, whyNot);
    if (!archive)
        return std::nullopt;
    auto packed = gzipped(*archive);
    // tarArchive sets whyNot for a read failure, so here only a compression failure remains, which
    // is reported as zlib not loading.
    if (!packed && whyNot)
        *whyNot = "The compression library (zlib) cannot be loaded.";
    return packed;
}
