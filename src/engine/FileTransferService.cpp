/*
 * Keeps every file transfer the engine starts or receives and tells the service's delegates of
 * each one. An outgoing offer is built and returned at once, but the delegates' notice and the
 * offer to the backend happen on a later pass posted to the context; the other side's answer then
 * reaches the request through remoteAnswered. An incoming offer first passes the privacy check,
 * and the delegates hear of it at once. cancelAll aborts each kept request and forgets them all.
 */
#include "engine/FileTransferService.h"

#include "engine/ChatInstances.h"
#include "engine/EngineBackend.h"
#include "engine/EngineContext.h"
#include "engine/OVPrivacyService.h"
#include "engine/PhoneService.h"

FileTransferService::FileTransferService(std::shared_ptr<EngineContext> context)
    : context_(std::move(context)) {}

// Offers need a started engine and a phone whose default account has the IM feature; without a
// context nothing can be offered.
bool FileTransferService::canNewOutgoingFileTransfer() const {
    if (!context_ || !context_->started()) {
        return false;
    }
    auto phone = context_->phone();
    return phone && phone->getAccountService()->defaultAccount(OVAccountFeature::featureIM);
}

std::shared_ptr<FileTransferRequest> FileTransferService::newOutgoingFileTransfer(
    const std::string& address, const std::string& instance, const std::string& displayName,
    std::vector<std::string> files) {
    if (address.empty() || files.empty() || !canNewOutgoingFileTransfer()) {
        return nullptr;
    }
    // The strings become paths one for one; the request reads the files from these.
    std::vector<std::filesystem::path> paths(files.begin(), files.end());
    auto request =
        std::make_shared<FileTransferRequest>(context_, address, displayName, std::move(paths));
    setRemoteInstanceOf(*request, instance);
    requests_.push_back(request);
    // The posted work holds the request only weakly, so a request that nobody keeps any more by
    // the time the pass runs is neither announced nor offered.
    std::weak_ptr<FileTransferRequest> weak = request;
    auto context = context_;
    context_->post([context, weak] {
        auto phone = context->phone();
        auto request = weak.lock();
        if (!phone || !request) {
            return;
        }
        phone->getFileTransferService()->notifyDelegates(
            [&](OVFileTransferServicePro& d) { d.outgoingFileTransfer(request); });
        // The other side is offered the items' names, not the full paths given above.
        std::vector<std::string> names;
        for (const auto& item : request->items()) {
            names.push_back(item.name);
        }
        context->backend()->offerFiles(request->remoteAddress(), names,
                                       context->guard([weak](bool accepted) {
                                           if (auto r = weak.lock()) {
                                               // The answer may come long after the offer; a
                                               // request gone by then is left alone.
                                               r->remoteAnswered(accepted);
                                           }
                                       }));
    });
    return request;
}

std::shared_ptr<FileTransferRequest>
FileTransferService::receiveOffer(const std::string& address, const std::string& displayName,
                                  std::vector<std::string> files) {
    if (!context_ || !context_->started()) {
        return nullptr;
    }
    // A blocked party's files are dropped unseen, as its messages are.
    if (auto phone = context_->phone();
        phone && phone->getPrivacyService()->dropsFrom(address, "file offer")) {
        return nullptr;
    }
    auto request =
        std::make_shared<FileTransferRequest>(context_, address, displayName, std::move(files));
    requests_.push_back(request);
    // Unlike an outgoing offer, delegates hear of an incoming one before this returns.
    notifyDelegates([&](OVFileTransferServicePro& d) { d.incomingFileTransfer(request); });
    return request;
}

void FileTransferService::cancelAll() {
    for (const auto& request : requests_) {
        request->abort();
    }
    // Aborted first, then dropped, so the service holds no request afterwards.
    requests_.clear();
}
