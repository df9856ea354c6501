/*
 * Implements the address-book facade by forwarding each call to the back end that backEnd() picks
 * from the system version at the moment of the call. The contact list is cached as one immutable
 * shared list: getPersonInfoArray builds it and swaps it in with atomic_store, and readers take a
 * snapshot with atomic_load. Searching, contactWithPhone and creatItemWithName read from that
 * snapshot. The ids of contacts this facade created are kept in user defaults, one list per
 * flavour, so only those contacts are ever removed.
 */
#include "core/SXAddressBookManager.h"

#include "platform/device/SystemVersion.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TextCut.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/text.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <string_view>

namespace kvn {

namespace {

// Keeps the record-id list and the identifier list apart in the stored dictionary, because the two
// flavours name contacts in different forms.
const char* flavourKey(SXAddressBookBackEnd::Flavour flavour) {
    return flavour == SXAddressBookBackEnd::Flavour::Record ? "record" : "identifier";
}

// The ids of the contacts this facade created, per flavour; entries that are not texts are skipped.
std::vector<std::string> createdIds(SXAddressBookBackEnd::Flavour flavour) {
    // An empty list when no dictionary is stored yet, or when it has no array under this flavour's
    // key.
    std::vector<std::string> ids;
    const auto stored = fnd::UserDefaults::standard().dictionary(SXAddressBookManager::kCreatedContactsKey);
    if (!stored) return ids;
    const auto list = stored->find(flavourKey(flavour));
    if (list == stored->end() || !list->is_array()) return ids;
    for (const auto& entry : *list)
        if (entry.is_string()) ids.push_back(entry.get<std::string>());
    return ids;
}

void saveCreatedIds(SXAddressBookBackEnd::Flavour flavour, const std::vector<std::string>& ids) {
    auto& defaults = fnd::UserDefaults::standard();
    // The whole dictionary is read and only this flavour's entry is replaced, so the other
    // flavour's ids survive a save.
    fnd::Json stored = defaults.dictionary(SXAddressBookManager::kCreatedContactsKey).value_or(fnd::Json::object());
    stored[flavourKey(flavour)] = ids;
    defaults.set(SXAddressBookManager::kCreatedContactsKey, stored);
    defaults.synchronize();
}

bool contains(const std::optional<std::string>& text, const std::string& key) {
    return text && text->find(key) != std::string::npos;
}

std::string withoutDashes(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
    return text;
}

// Code points of a text, with their UTF-16 offsets, case-folded one to one.
// How much of a text is searched for the key to be marked: far more than a row shows.
constexpr std::size_t kMarkedBytes = 16 * 1024;

struct Folded {
    std::vector<UChar32> points;
    std::vector<std::size_t> offsets;  // UTF-16 offset of each point, plus the end
};

// Offsets count UTF-16 units, so a point outside the BMP advances them by 2. For example, "a😀b"
// gives three points with offsets 0, 1, 3, 4. The final end entry lets offsets[i + m] be read for
// a match that ends at the last point.
Folded fold(std::string_view text) {
    const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    Folded out;
    for (int32_t i = 0; i < unicode.length();) {
        const UChar32 c = unicode.char32At(i);
        out.points.push_back(u_foldCase(c, U_FOLD_CASE_DEFAULT));
        out.offsets.push_back(static_cast<std::size_t>(i));
        i += U16_LENGTH(c);
    }
    out.offsets.push_back(static_cast<std::size_t>(unicode.length()));
    return out;
}

}  // namespace

SXAddressBookManager& SXAddressBookManager::manager() {
    // The object is created with new and never deleted, so it is never destroyed.
    static SXAddressBookManager* const instance = new SXAddressBookManager();  // lives for the run
    return *instance;
}

// For example, 7.0 gives the iOS 7 back end, 7.1 and 8.4 give the iOS 8 one, and 9.0 gives the iOS
// 9 one.
SXAddressBookBackEnd& SXAddressBookManager::backEnd() {
    const double version = device::SystemVersion::floatValue();
    if (version <= 7.0) return SXAddressBookIOS7Maneger::manager();
    if (version >= 9.0) return SXAddressBookIOS9Maneger::manager();
    return SXAddressBookIOS8Maneger::manager();
}

int SXAddressBookManager::getAuthStatus() { return backEnd().getAuthStatus(); }

void SXAddressBookManager::askUserWithSuccess(std::function<void()> success, std::function<void()> failure) {
    backEnd().askUserWithSuccess(std::move(success), std::move(failure));
}

void SXAddressBookManager::checkStatusAndDoSomethingSuccess(std::function<void()> success,
                                                           std::function<void()> failure) {
    const int status = getAuthStatus();
    // Any status other than 0 and 3 counts as a refusal, not only 1 and 2.
    if (status == 3) {
        if (success) success();
    } else if (status != 0) {
        if (failure) failure();
    } else {
        askUserWithSuccess(std::move(success), std::move(failure));
    }
}

std::shared_ptr<const SXAddressBookManager::PersonList> SXAddressBookManager::snapshot() const {
    return std::atomic_load(&allContacts_);
}

// A reader holding the previous snapshot keeps that list alive and unchanged, while later calls
// see the new one.
SXAddressBookManager::PersonList SXAddressBookManager::getPersonInfoArray() {
    auto list = std::make_shared<const PersonList>(backEnd().getPersonInfoArray());
    std::atomic_store(&allContacts_, list);
    return *list;
}

SXAddressBookManager::PersonList SXAddressBookManager::allContacts() {
    if (auto cached = snapshot()) return *cached;
    return getPersonInfoArray();
}

std::optional<SXAddressBookManager::PersonList> SXAddressBookManager::cachedContacts() const {
    if (auto cached = snapshot()) return *cached;
    return std::nullopt;
}

std::shared_ptr<SXPersonInfoEntity> SXAddressBookManager::getPerson(const std::optional<std::string>& recordID) {
    return backEnd().getPerson(recordID);
}

SXAddressBookManager::PersonList SXAddressBookManager::searchContact(const std::optional<std::string>& key) {
    PersonList hits;
    // A missing or empty key finds nothing and leaves phoneNumber_ as it was.
    if (!key || key->empty()) return hits;
    const PersonList contacts = allContacts();
    const bool onMain = fnd::RunLoop::main().isMainThread();
    std::optional<std::string> lastPhone;
    for (const auto& record : contacts) {
        // Records the phone of every record tested, whether or not it hits, so phoneNumber()
        // reports the last record in cache order.
        lastPhone = record->phoneNumber;
        // A name or pinyin hit skips the phone test, so that record's phone text keeps its dashes.
        if (contains(record->fullname, *key) || record->pinyin().find(*key) != std::string::npos) {
            hits.push_back(record);
            continue;
        }
        if (!record->phoneNumber) continue;
        const std::string phone = withoutDashes(*record->phoneNumber);
        // For example, key "1380013" finds "138-0013-8000" once its dashes are gone.
        if (phone.find(*key) == std::string::npos) continue;
        // The cached records belong to the main thread.
        if (onMain) record->phoneNumber = phone;
        hits.push_back(record);
    }
    std::lock_guard lock(phoneMutex_);
    // An empty cache leaves the phone of an earlier search in place.
    if (!contacts.empty()) phoneNumber_ = lastPhone;
    return hits;
}

std::string SXAddressBookManager::phoneNumber() const {
    std::lock_guard lock(phoneMutex_);
    return phoneNumber_ ? withoutDashes(*phoneNumber_) : std::string();
}

std::optional<ui::AttributedText> SXAddressBookManager::highLight(const std::optional<std::string>& text,
                                                                  const std::optional<std::string>& key) {
    if (!text) return std::nullopt;
    ui::AttributedText out(*text);
    if (!key || key->empty()) return out;
    // A row shows only the start of a text: a megabyte name is searched for the key in
    // its first kMarkedBytes (whole code points), not folded whole for every row.
    const std::size_t marked = fnd::leadingPointsEnd(*text, kMarkedBytes);
    // The key is folded whole and the text only up to `marked`, so a match cannot start in the
    // text and run past the searched part.
    const Folded haystack = fold(std::string_view(*text).substr(0, marked)), needle = fold(*key);
    const std::size_t n = haystack.points.size(), m = needle.points.size();
    if (m == 0) return out;
    const auto colour = ui::Color::rgba(246 / 255.0, 65 / 255.0, 65 / 255.0, 1);
    // Written as i + m <= n so the bound does not underflow when the key has more points than the
    // text. For example, "aa" in "aaaaa" matches at 0 and at 2, the two runs merge into one run of
    // length 4, and the loop stops at i = 4.
    for (std::size_t i = 0; i + m <= n;) {
        if (std::equal(needle.points.begin(), needle.points.end(), haystack.points.begin() + static_cast<std::ptrdiff_t>(i))) {
            const std::size_t start = haystack.offsets[i], end = haystack.offsets[i + m];
            // Matches that touch make one run: a key repeated through a name ("a" in
            // "aaaa") is one coloured stretch, not a run a match for every row and layout.
            if (!out.runs.empty() && out.runs.back().location + out.runs.back().length == start)
                out.runs.back().length += end - start;
            else
                out.addColor(start, end - start, colour);
            i += m;  // on from the end of the found range: no overlaps
        } else {
            ++i;
        }
    }
    return out;
}

void SXAddressBookManager::creatItemWithName(const std::optional<std::string>& name,
                                             const std::optional<std::string>& phone) {
    auto& back = backEnd();
    // The comparisons below use the cached list, which is read first when no cache exists.
    const PersonList contacts = allContacts();
    // The cached records keep the start of a long name: so is it compared.
    const auto kept = name ? std::optional<std::string>(SXPersonInfoEntity::keptName(*name)) : std::nullopt;
    for (const auto& record : contacts)
        if (record->fullname == kept && record->phoneNumber == phone) return;  // already there: nothing changes

    // Only contacts this facade created earlier under the same name give way.
    auto own = createdIds(back.flavour());
    for (const auto& record : contacts) {
        // Records without an identifier, or with a different name, are never removed.
        if (!record->recordID || record->fullname != kept) continue;
        const auto mine = std::find(own.begin(), own.end(), *record->recordID);
        if (mine == own.end()) continue;
        back.addressBookRemoveRecord(record->recordID);
        // The removed id is dropped from the list, so the saved list names no deleted contact.
        own.erase(mine);
    }
    // The newest id goes first. When creation fails, the list is still saved so that the removals
    // are kept.
    if (auto created = back.creatItemWithName(name, phone)) own.insert(own.begin(), *created);
    saveCreatedIds(back.flavour(), own);
    // The cache is re-read so that the next search sees the removed and created contacts.
    getPersonInfoArray();
}

std::string SXAddressBookManager::comparablePhone(const std::string& number) {
    std::string digits;
    for (char c : number)
        if (c >= '0' && c <= '9') digits += c;
    // For example, "+86 138-0013-8000" has the digits "8613800138000": 13 digits, which is 2 + 11,
    // so the result is "13800138000". "0086" needs 15 digits and is tested first, and a 12-digit
    // text beginning with "86" is kept as it is.
    for (const std::string prefix : {"0086", "86"})
        if (digits.size() == prefix.size() + 11 && digits.compare(0, prefix.size(), prefix) == 0)
            return digits.substr(prefix.size());
    return digits;
}

std::shared_ptr<SXPersonInfoEntity> SXAddressBookManager::contactWithPhone(const std::optional<std::string>& number) {
    if (!number) return nullptr;
    const std::string wanted = comparablePhone(*number);
    if (wanted.empty()) return nullptr;
    // Returns the first cached contact in cache order, testing each number of a contact's phone
    // list on its own.
    for (const auto& record : allContacts())
        for (const auto& phone : record->phones())
            if (comparablePhone(phone) == wanted) return record;
    return nullptr;
}

void SXAddressBookManager::presentPageOnTarget(const std::shared_ptr<ui::ViewController>& target,
                                               SXAddressBookBackEnd::ChooseAction chooseAction) {
    backEnd().presentPageOnTarget(target, std::move(chooseAction));
}

void SXAddressBookManager::reset() {
    // With no list stored, the next allContacts() reads the address book again.
    std::atomic_store(&allContacts_, std::shared_ptr<const PersonList>());
    std::lock_guard lock(phoneMutex_);
    phoneNumber_.reset();
}

}  // namespace kvn
