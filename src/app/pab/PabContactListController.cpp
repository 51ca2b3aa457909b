#include "app/pab/PabContactListController.h"

PabContactListController* PabContactListController::sharedController() {
    return dynamic_cast<PabContactListController*>(ContactListController::sharedController());
}

PabContactListController::PabContactListController(std::shared_ptr<PhoneService> phone)
    : ContactListController(std::move(phone), ContactListConfiguration::personalAddressBook()) {}
