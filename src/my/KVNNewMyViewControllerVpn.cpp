// The My page's VPN row: the keychain items, the profile, the switch and the status.

#include "core/PreferencesMgr.h"
#include "my/KVNNewMyViewController.h"
#include "my/MyBottomCollectionViewCell.h"
#include "platform/device/VpnManager.h"
#include "platform/foundation/AppLog.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Settings.h"
#include "platform/foundation/text.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"

namespace kvn {

namespace {

// The keychain identifiers of the VPN password and the pre-shared key; each one serves as both the
// account and the generic field.
constexpr const char* kPasswordItem = "VPN_PASSWORD";
constexpr const char* kSecretItem = "PSK";
// Item 1 of section 2, the row that fillRow passes to fillVpnRow.
const ui::IndexPath kVpnRow = ui::IndexPath::forItem(1, 2);

std::string setting(const char* name) { return fnd::Settings::shared().string(name); }

// What a row shows for a status: text, spinner turning, switch on.
struct VpnLook {
    const char* text;
    bool spinning;
    bool on;
};

}  // namespace

// Every keychain call here reads its service (kVpnService) and its account (the identifier) back
// from this dictionary.
fnd::Json KVNNewMyViewController::newSearchDictionary(const std::string& identifier) {
    return fnd::Json{{"class", "genericPassword"},
                     {"generic", identifier},
                     {"account", identifier},
                     {"service", kVpnService}};
}

// Returns the item's persistent reference, which loadVPN places in the profile instead of the
// secret itself.
std::optional<fnd::Bytes> KVNNewMyViewController::searchKeychainCopyMatching(const std::string& identifier) {
    const auto search = newSearchDictionary(identifier);
    return fnd::Keychain::persistentReference(search["service"].get<std::string>(),
                                              search["account"].get<std::string>());
}

bool KVNNewMyViewController::createKeychainValue(const std::string& value, const std::string& identifier) {
    const auto search = newSearchDictionary(identifier);
    const auto service = search["service"].get<std::string>();
    const auto account = search["account"].get<std::string>();
    // Any existing item is removed first, so the new value replaces it. Only the result of the
    // write is returned.
    fnd::Keychain::remove(service, account);
    return fnd::Keychain::set(service, account, value);
}

void KVNNewMyViewController::removeVpnSecrets() {
    for (const char* identifier : {kPasswordItem, kSecretItem}) {
        const auto search = newSearchDictionary(identifier);
        fnd::Keychain::remove(search["service"].get<std::string>(), search["account"].get<std::string>());
    }
}

std::int64_t KVNNewMyViewController::storedVpnStatus() {
    const auto stored = PreferencesMgr::getObject(kVpnStatusKey);
    // A missing or non-string value counts as 0. saveVpnStatus always stores strings, so saved
    // statuses read back as their numbers.
    if (!stored || !stored->is_string()) return 0;
    return fnd::integerValue(stored->get<std::string>());
}

void KVNNewMyViewController::saveVpnStatus(const std::string& status) {
    PreferencesMgr::saveObject(fnd::Json(status), kVpnStatusKey);
}

std::shared_ptr<ui::View> KVNNewMyViewController::vpnRowView(int tag) const {
    // Returns null when the collection is not built, when the VPN row's cell is not of the
    // expected class, or when no view carries the tag.
    if (!collectionView_) return nullptr;
    auto cell = std::dynamic_pointer_cast<MyBottomCollectionViewCell>(collectionView_->cellForItemAtIndexPath(kVpnRow));
    return cell ? cell->contentView()->viewWithTag(tag) : nullptr;
}

void KVNNewMyViewController::fillVpnRow(MyBottomCollectionViewCell& cell) {
    cell.setCellSelectedColor(false);
    cell.imgJT()->setHidden(true);
    cell.imgTB()->setImage(ui::Image::named("member_ic_kvn.png"));
    cell.lblText()->setText(kVpnTitle);
    cell.lblDescription()->setText("");

    // A new switch and spinner are created on each fill, with the switch placed 61 points from the
    // cell's right edge.
    auto toggle = ui::Switch::create(ui::Rect::make(cell.bounds().width() - 61, 9, ui::Switch::kSize.width,
                                                    ui::Switch::kSize.height));
    toggle->setTag(MyBottomCollectionViewCell::kSwitchTag);
    const std::weak_ptr<KVNNewMyViewController> weak = self();
    toggle->addTarget(
        [weak](ui::Control& sender) {
            // The static_cast holds because this target is attached only to the switch created
            // here.
            if (auto page = weak.lock()) page->switchChange(static_cast<ui::Switch&>(sender));
        },
        ui::ControlEventValueChanged);
    cell.contentView()->addSubview(toggle);

    auto spinner = ui::ActivityIndicator::create(ui::ActivityIndicatorStyle::Gray);
    spinner->setFrame(ui::Rect::make(180, 9, 30, 30));
    spinner->setTag(MyBottomCollectionViewCell::kSpinnerTag);
    spinner->setHidden(true);
    cell.contentView()->addSubview(spinner);

    // Stored 2 or 4 shows connecting, with the spinner turning and the switch on. Stored 3 shows
    // the title with the switch on. Stored 5 shows disconnecting with the switch off. Anything
    // else, including 0 and 1, shows the title with the switch off.
    VpnLook look{kVpnTitle, false, false};
    switch (storedVpnStatus()) {
    case 2:
    case 4: look = {kVpnConnecting, true, true}; break;
    case 3: look = {kVpnTitle, false, true}; break;
    case 5: look = {kVpnDisconnecting, false, false}; break;
    default: break;
    }
    cell.lblText()->setText(look.text);
    toggle->setOn(look.on, false);
    spinner->setHidden(!look.spinning);
    if (look.spinning) spinner->startAnimating();
}

void KVNNewMyViewController::loadVPN() {
    // The secrets are written before the load, because the profile built in the callback takes
    // references to these keychain items.
    createKeychainValue(setting("VpnPassword"), kPasswordItem);
    createKeychainValue(setting("VpnSharedSecret"), kSecretItem);
    vpnManager_ = device::VpnManager::shared();
    const std::weak_ptr<KVNNewMyViewController> weak = self();
    vpnManager_->loadFromPreferences([weak](const std::optional<std::string>& error) {
        auto page = weak.lock();
        if (!page) return;
        if (error) {
            fnd::AppLog::log("Load config failed [" + *error + "]");
            return;
        }
        auto& manager = *page->vpnManager_;
        // Starts from the manager's current configuration, or from a default profile when there is
        // none.
        device::VpnProfile profile = manager.protocolConfiguration().value_or(device::VpnProfile{});
        profile.username = setting("VpnUserName");
        profile.serverAddress = setting("VpnServer");
        profile.passwordReference = searchKeychainCopyMatching(kPasswordItem);
        profile.authenticationMethod = device::VpnProfile::kAuthenticationSharedSecret;
        profile.sharedSecretReference = searchKeychainCopyMatching(kSecretItem);
        profile.useExtendedAuthentication = true;
        profile.disconnectOnSleep = false;
        manager.setProtocolConfiguration(std::move(profile));
        manager.setLocalizedDescription(kVpnTitle);
        manager.setEnabled(true);
        manager.saveToPreferences([weak](const std::optional<std::string>& saveError) {
            if (!saveError) return;
            fnd::AppLog::log("Save config failed [" + *saveError + "]");
            auto later = weak.lock();
            if (!later) return;
            // A failed save stores "1", which fillVpnRow shows as off, and turns the switch off
            // with animation.
            later->saveVpnStatus("1");
            if (auto toggle = std::dynamic_pointer_cast<ui::Switch>(later->vpnRowView(MyBottomCollectionViewCell::kSwitchTag)))
                toggle->setOn(false, true);
        });
    });
}

void KVNNewMyViewController::switchChange(ui::Switch& sender) {
    if (sender.isOn()) connect();
    else disconnect();
}

void KVNNewMyViewController::connect() {
    // The tunnel is not started here; it starts only once the configuration-change notification
    // arrives after loadVPN saves.
    loadVPN();
    const std::weak_ptr<KVNNewMyViewController> weak = self();
    vpnConfigObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        device::VpnManager::kConfigurationDidChange, [weak](const fnd::Notification&) {
            if (auto page = weak.lock()) page->vpnConfigDidChanged();
        });
}

void KVNNewMyViewController::vpnConfigDidChanged() {
    // The connection's live status decides: a 3 stored before the tunnel dropped
    // while the app was closed must not keep "on" from starting it.
    if (!vpnManager_ || vpnManager_->status() != device::VpnStatus::Connected) startConnecting();
    // Dropping the token after the first notification means that one switch-on starts the tunnel
    // at most once.
    vpnConfigObserver_.reset();
}

void KVNNewMyViewController::startConnecting() {
    if (!vpnManager_) return;
    // startVPNTunnel reports a failure as an error string, which is only logged.
    if (const auto error = vpnManager_->startVPNTunnel()) fnd::AppLog::log("Start VPN failed: [" + *error + "]");
}

void KVNNewMyViewController::disconnect() {
    if (vpnManager_) vpnManager_->stopVPNTunnel();
}

void KVNNewMyViewController::vpnStatusDidChanged() {
    if (!vpnManager_) return;
    // Each view is looked up independently and may be null while the row is off screen, so only
    // the views that are present get updated.
    auto toggle = std::dynamic_pointer_cast<ui::Switch>(vpnRowView(MyBottomCollectionViewCell::kSwitchTag));
    auto spinner = std::dynamic_pointer_cast<ui::ActivityIndicator>(vpnRowView(MyBottomCollectionViewCell::kSpinnerTag));
    std::shared_ptr<ui::Label> text;
    if (collectionView_)
        if (auto cell = std::dynamic_pointer_cast<MyBottomCollectionViewCell>(collectionView_->cellForItemAtIndexPath(kVpnRow)))
            text = cell->lblText();
    const int status = static_cast<int>(vpnManager_->status());
    fnd::AppLog::log("statesStr =" + std::to_string(status));

    static const char* const kLogLines[] = {"", "连接中断", "连接中...", "连接成功", "连接中...", "断开中..."};
    // Statuses outside 1 to 5 are logged as numbers and then leave the row unchanged. The first
    // entry of each table is never used.
    if (status < 1 || status > 5) return;
    fnd::AppLog::log(kLogLines[status]);
    const VpnLook looks[] = {{"", false, false},
                             {kVpnTitle, false, false},
                             {kVpnConnecting, true, true},
                             {kVpnTitle, false, true},
                             {kVpnConnecting, true, true},
                             {kVpnDisconnecting, true, false}};
    const VpnLook& look = looks[status];
    if (text) text->setText(look.text);
    if (spinner) {
        spinner->setHidden(!look.spinning);
        if (look.spinning) spinner->startAnimating();
        else spinner->stopAnimating();
    }
    if (toggle) toggle->setOn(look.on, false);
    // Status 5 is not saved, so the stored value stays at the previous status. Example: status 3
    // sets the title, turns the switch on, stops the spinner and saves "3".
    if (status != 5) saveVpnStatus(std::to_string(status));
}

}  // namespace kvn
