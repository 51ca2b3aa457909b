/*
 * Fetches one URL over HTTP or HTTPS with libcurl, which is loaded and initialised on the first
 * fetch rather than linked. fetch builds an easy handle from Options, runs it on the calling
 * thread, and turns the result into an HTTPResult. During the transfer, curl calls collect to
 * append body bytes up to the size cap, and progress to report upload share and check the cancel
 * flag. Both callbacks share one Transfer record with fetch. The constructor wraps fetch in a
 * BackgroundJob, which supplies the cancel flag.
 */
#include "platform/web/HTTPLoader.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/SharedLibrary.h"

// The library is loaded when the first page is fetched, not at start: it and what it brings
// (TLS, name resolution, compression, directory and authentication libraries) are much to load
// for a login window that fetches nothing. Only its types come from its header.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

namespace platform {

namespace {

// State shared by fetch, collect and progress; it lives on fetch's stack and is only touched while
// easy_perform runs.
struct Transfer {
    HTTPResult* result;
    std::size_t maxBytes;
    bool tooLarge = false;
    const std::atomic<bool>* cancelled;
    const std::function<void(double)>* uploadProgress = nullptr;
    int lastPercent = -1;
};

// Body sink for CURLOPT_WRITEFUNCTION; result->body grows by each chunk until the next one would
// pass maxBytes.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // Example: maxBytes 8,388,608, body already 8,388,000, a 1,000-byte chunk: 9,388,000 is over
    // the cap, so nothing of the chunk is kept.
    if (transfer->result->body.size() + bytes > transfer->maxBytes) {
        // Returning fewer bytes than given makes curl fail with a write error, so this flag is
        // what lets fetch report TooLarge instead of Failed.
        transfer->tooLarge = true;
        return 0; // stops the transfer
    }
    transfer->result->body.append(data, bytes);
    return bytes;
}

// Transfer-info callback; the download figures are ignored. Any nonzero return aborts the transfer
// with CURLE_ABORTED_BY_CALLBACK, which statusFor maps to Cancelled.
int progress(void* user, curl_off_t, curl_off_t, curl_off_t uploadTotal, curl_off_t uploaded) {
    auto* transfer = static_cast<Transfer*>(user);
    // The pointer is always set by fetch, but the function it points to may be empty; uploadTotal
    // is 0 for a GET, which also guards the division.
    if (transfer->uploadProgress && *transfer->uploadProgress && uploadTotal > 0) {
        const int percent = static_cast<int>(uploaded * 100 / uploadTotal);
        // The listener hears at most one call per whole percent. Example: total 2,000, sent 150
        // gives 7; a later 160 gives 8 and reports 0.08.
        if (percent != transfer->lastPercent) {
            transfer->lastPercent = percent;
            (*transfer->uploadProgress)(static_cast<double>(uploaded) / uploadTotal);
        }
    }
    // The flag is polled here because this callback runs periodically during the transfer, even
    // while no data moves.
    return transfer->cancelled && transfer->cancelled->load() ? 1 : 0;
}

// The library's functions this loader calls, found once.
struct CurlLibrary {
    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_perform) easy_perform = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
};

// The library, loaded and initialised once; null when it cannot be loaded.
const CurlLibrary* curlLibrary() {
    // Only if every symbol is found is global_init called and the table kept; one missing name
    // makes the lambda return false.
    return loadOnce<CurlLibrary>({"libcurl.so.4"}, [](const SharedLibrary& shared,
                                                      CurlLibrary& library) {
        const bool found = shared.find(library.global_init, "curl_global_init") &&
                           shared.find(library.easy_init, "curl_easy_init") &&
                           shared.find(library.easy_setopt, "curl_easy_setopt") &&
                           shared.find(library.easy_perform, "curl_easy_perform") &&
                           shared.find(library.easy_getinfo, "curl_easy_getinfo") &&
                           shared.find(library.easy_cleanup, "curl_easy_cleanup") &&
                           shared.find(library.easy_strerror, "curl_easy_strerror") &&
                           shared.find(library.slist_append, "curl_slist_append") &&
                           shared.find(library.slist_free_all, "curl_slist_free_all");
        // Running it here, at load, puts the global init before the first easy_init in fetch.
        if (found)
            library.global_init(CURL_GLOBAL_DEFAULT);
        return found;
    });
}

// Turns a curl failure into the status callers act on; codes not listed here, such as write or
// read errors, end as Failed.
HTTPResult::Status statusFor(CURLcode code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return HTTPResult::Status::TimedOut;
    case CURLE_TOO_MANY_REDIRECTS:
        return HTTPResult::Status::TooManyRedirects;
    case CURLE_FILESIZE_EXCEEDED:
        return HTTPResult::Status::TooLarge;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CONNECT_ERROR:
        return HTTPResult::Status::BadCertificate;
    case CURLE_COULDNT_RESOLVE_HOST:
        return HTTPResult::Status::CannotFindHost;
    case CURLE_COULDNT_CONNECT:
        return HTTPResult::Status::CannotConnect;
    case CURLE_ABORTED_BY_CALLBACK:
        return HTTPResult::Status::Cancelled;
    default:
        return HTTPResult::Status::Failed;
    }
}

} // namespace

HTTPResult HTTPLoader::fetch(const std::string& url, const Options& options,
                             const std::atomic<bool>* cancelled) {
    // result.url starts as the requested address and is replaced by the address after redirects
    // once the transfer ends.
    HTTPResult result;
    result.url = url;
    const CurlLibrary* library = curlLibrary();
    CURL* curl = library ? library->easy_init() : nullptr;
    // Either the library could not be loaded or no handle could be made; status stays at its
    // default Failed.
    if (!curl) {
        result.message = "The network library could not start.";
        return result;
    }
    Transfer transfer{&result, options.maxBytes, false, cancelled, &options.uploadProgress};
    // Zero-filled so that at the end, a first byte of 0 shows curl wrote no message of its own.
    char error[CURL_ERROR_SIZE] = {};
    library->easy_setopt(curl, CURLOPT_URL, url.c_str());
    // The redirect list is set too, so a redirect cannot switch to another scheme.
    library->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    library->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    library->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    library->easy_setopt(curl, CURLOPT_MAXREDIRS, options.maxRedirects);
    // Seconds to milliseconds: a timeout of 30 becomes 30,000.
    library->easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout * 1000));
    library->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options.connectTimeout * 1000));
    // Lets curl refuse early when the server declares a size over the cap; collect covers bodies
    // whose size is not declared.
    library->easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(options.maxBytes));
    library->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    library->easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty())
        library->easy_setopt(curl, CURLOPT_CAINFO, options.caFile.c_str());
    // An empty string offers every encoding curl supports and has it decode them, so collect and
    // maxBytes see decoded bytes.
    library->easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    library->easy_setopt(curl, CURLOPT_USERAGENT, "Lumiq");
    // Keeps curl from using signals for its timeouts, since fetch runs on a worker thread.
    library->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    library->easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    library->easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    library->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    library->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    library->easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    library->easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_slist* headers = nullptr;
    if (options.postBody) {
        // A POST is not redirected as a GET: the body would be lost on the way.
        library->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        library->easy_setopt(curl, CURLOPT_POST, 1L);
        // curl reads this buffer without copying it, so postBody must stay alive until perform
        // returns; the const reference to options keeps it alive.
        library->easy_setopt(curl, CURLOPT_POSTFIELDS, options.postBody->data());
        library->easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(options.postBody->size()));
        // No "Expect: 100-continue" wait before a large body.
        headers = library->slist_append(headers, "Expect:");
        // curl_slist_append copies the string, so the temporary built here may die at the end of
        // the statement.
        headers = library->slist_append(headers,
                                        ("Content-Type: " + options.postContentType).c_str());
        library->easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    }

    const CURLcode code = library->easy_perform(curl);
    // Left at 0 when no response arrived, for example after a failed connection.
    library->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.statusCode);
    // The strings curl hands back belong to the handle, so they are copied into result before
    // easy_cleanup frees it.
    if (char* effective = nullptr;
        library->easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        result.url = effective;
    if (char* type = nullptr;
        library->easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type)
        result.contentType = type;
    library->easy_cleanup(curl);
    if (headers)
        library->slist_free_all(headers);

    // Checked first because the cap stop made in collect shows up as a write error in code.
    if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result.status = HTTPResult::Status::TooLarge;
        result.message = "The page is larger than " + std::to_string(options.maxBytes) + " bytes.";
    } else if (code != CURLE_OK) {
        result.status = statusFor(code);
        result.message = *error ? error : library->easy_strerror(code);
    } else if (result.statusCode >= 400) {
        result.status = HTTPResult::Status::HTTPError;
        result.message = "The server answered " + std::to_string(result.statusCode) + ".";
    } else {
        result.status = HTTPResult::Status::Loaded;
    }
    // A failed fetch never carries a partial body or a server's error page.
    if (result.status != HTTPResult::Status::Loaded)
        result.body.clear();
    return result;
}

// The lambda copies url and options, so the worker thread uses none of the loader's members. url_
// is declared before job_, so it is already set when it is copied here.
HTTPLoader::HTTPLoader(std::string url, Options options, Completion completion)
    : url_(std::move(url)),
      job_([url = url_, options = std::move(options)](
               const std::atomic<bool>& cancelled) { return fetch(url, options, &cancelled); },
           std::move(completion)) {}

} // namespace platform
