// A chat transcript fed what another party may send: the input is a message's markup, its
// sender's name and the last chat's archived transcript. Whatever it holds, the transcript's
// own blocks stay where they are, no picture or link of the page reaches a local file other
// than the program's own resources, the archived HTML is the same while the chat grows and when it
// ends, and what the archive window shows of it keeps to the same rules.

#include "BuildPaths.h"
#include "FuzzSupport.h"
#include "app/messaging/ChatTranscript.h"
#include "engine/ArchiveService.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kit/WindowServer.h"
#include "platform/web/HTMLSanitizer.h"
#include "platform/web/LocalResource.h"
#include "platform/web/WebView.h"

#include <cstdlib>

namespace {

void checkPage(platform::HTMLDocument& document, const platform::DOMElement& paras) {
    for (const auto& element : document.getElementsByTagName("*")) {
        const std::string source = element.getAttribute("src");
        if (!source.empty())
            FUZZ_CHECK(source.starts_with("data:") || platform::isOwnResourceURL(source));
        // The transcript's own elements carry ids; none below a message does.
        if (element.hasAttribute("id"))
            FUZZ_CHECK(element == paras || element.getAttribute("id") == "archive_div");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setenv("http_proxy", "http://127.0.0.1:9", 1);
    ::setenv("https_proxy", "http://127.0.0.1:9", 1);
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    platform::RunLoop::resetMain(std::make_shared<platform::ManualClock>(100.0));
    platform::Bundle::setMainBundlePath(build_paths::resourcesDir());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // "message \x1F name \x1F archive", any part may be missing.
    const std::string_view input = fuzz::text(data, size);
    std::string parts[3];
    std::size_t part = 0;
    for (char c : input) {
        if (c == '\x1F' && part < 2)
            ++part;
        else
            parts[part] += c;
    }
    const std::string& message = parts[0];
    const std::string& name = parts[1];
    const std::string& archive = parts[2];
    {
        auto view = platform::make<platform::WebView>(platform::Rect{0, 0, 240, 160});
        ChatTranscript transcript(*view);
        transcript.setTimeFormatter([](platform::Date) { return std::string("3:14 AM"); });
        transcript.loadPage();
        platform::RunLoop::main().runUntilIdle();
        FUZZ_CHECK(transcript.isReady());
        transcript.pageLoaded();
        transcript.setArchive(archive.empty() ? std::string("<p>before</p>") : archive,
                              platform::Date::fromUnixTime(0));
        transcript.addMessage(message, name, true, platform::Date{});
        transcript.addMessage(message, name, false, platform::Date{});
        auto& document = view->mainFrameDocument();
        const auto paras = document.getElementById("paras");
        FUZZ_CHECK(paras);
        const auto first = paras.firstElementChild();
        FUZZ_CHECK(first && first.getAttribute("id") == "archive_div");
        checkPage(document, paras);
        view->updateLayout();

        const auto growing = transcript.currentHTMLToArchive();
        FUZZ_CHECK(growing);
        const auto archived = transcript.htmlToArchive();
        FUZZ_CHECK(archived && *archived == *growing);
        // The page drops control characters, so "a\x07rchive_div" typed reads "archive_div".
        const auto withoutControls = [](std::string text) {
            std::erase_if(text, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
            return text;
        };
        FUZZ_CHECK(archived->find("archive_div") == std::string::npos ||
                   withoutControls(message).find("archive_div") != std::string::npos ||
                   withoutControls(name).find("archive_div") != std::string::npos);
        ArchiveService::plainText(*archived);
        // What the archive window shows of it is cleaned again and keeps to the same rules.
        const auto shown = platform::HTMLDocument::parse(
            "<html><body><div id=\"paras\">" +
            platform::HTMLSanitizer::sanitizeFragment(*archived,
                                                      platform::HTMLSanitizer::Policy::Transcript) +
            "</div></body></html>");
        checkPage(*shown, shown->getElementById("paras"));
        platform::RunLoop::main().runUntilIdle();
    }
    platform::WindowServer::shared().reset();
    platform::RunLoop::main().runUntilIdle();
    return 0;
}
