/*
 * Keeps the lists of TV and sound cards and registers a media device for each role a card plays.
 * RegisterCardDevices runs at library load and can run again: it withdraws the names registered
 * before, then registers the cards found now. The registered makers hold weak pointers, so opening
 * a device whose card has gone gives VFW_E_NOT_FOUND. One mutex guards the lists and the current
 * card, and the getters return copies.
 */
#include "CardDevices.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "AlsaSoundCard.h"
#include "AudioRenderers.h"
#include "DeviceFilters.h"
#include "Devices.h"
#include "SimulatedCard.h"
#include "SimulatedSoundCard.h"
#include "V4l2Card.h"

namespace devices {
namespace {

using media::DeviceCategory;

struct Registered {
    DeviceCategory category;
    std::string name;
};

struct State {
    std::mutex mutex;
    std::vector<std::shared_ptr<Card>> cards;
    std::vector<std::shared_ptr<SoundCard>> soundCards;
    std::vector<Registered> registered;
    // Weak, so being current does not keep a replaced card alive.
    std::weak_ptr<Card> current;
};

State& state() {
    // Built on first use, so it exists when kRegistered registers the devices during static
    // initialisation.
    static State s;
    return s;
}

void registerCard(const std::shared_ptr<Card>& card, std::vector<Registered>* names) {
    std::weak_ptr<Card> weak = card;
    auto add = [&](DeviceCategory category, const char* suffix, auto maker) {
        const std::string name = card->Name() + suffix;
        media::RegisterDevice(category, name, [weak, maker](media::DeviceInstance* out) {
            auto c = weak.lock();
            return c ? maker(c, out) : media::VFW_E_NOT_FOUND;
        });
        names->push_back({category, name});
    };
    add(DeviceCategory::TvTuner, kTunerSuffix,
        [](const std::shared_ptr<Card>& c, media::DeviceInstance* out) {
            // Opening a card's tuner makes that card current, even if making the filter then
            // fails. This takes the state mutex, so the maker must not run while
            // RegisterCardDevices holds it.
            SetCurrentCard(c);
            return MakeTunerFilter(c, out);
        });
    add(DeviceCategory::TvAudio, kTvAudioSuffix, MakeTvAudioFilter);
    add(DeviceCategory::Crossbar, kCrossbarSuffix, MakeCrossbarFilter);
    add(DeviceCategory::VideoCapture, kCaptureSuffix, MakeVideoCaptureFilter);
}

void registerSoundCard(const std::shared_ptr<SoundCard>& card, std::vector<Registered>* names) {
    std::weak_ptr<SoundCard> weak = card;
    media::RegisterDevice(DeviceCategory::AudioCapture, card->Name(), [weak](media::DeviceInstance* out) {
        auto c = weak.lock();
        return c ? MakeAudioCaptureFilter(c, out) : media::VFW_E_NOT_FOUND;
    });
    names->push_back({DeviceCategory::AudioCapture, card->Name()});
    // Players find their sound output by the same name as the capture side.
    media::RegisterAudioRenderer(card->Name(), card->PlaybackDevice());
    names->push_back({DeviceCategory::AudioRenderer, card->Name()});
}

// Registered when the library is loaded.
const bool kRegistered = [] {
    RegisterCardDevices();
    return true;
}();

}  // namespace

bool SimulatedDevicesHidden() {
    const char* v = std::getenv("TVS_NO_SIMULATED_DEVICES");
    // Unset, empty and exactly "0" leave the simulated devices visible; other text, such as "1" or
    // "no", hides them.
    return v && *v && std::strcmp(v, "0") != 0;
}

void RegisterCardDevices() {
    (void)kRegistered;
    std::vector<std::shared_ptr<Card>> cards;
    std::vector<std::shared_ptr<SoundCard>> soundCards;
    // The simulated card goes in first, so when visible it is the one CurrentCard falls back to.
    if (!SimulatedDevicesHidden()) {
        cards.push_back(SimulatedCard::Instance());
        soundCards.push_back(SimulatedSoundCard::Instance());
    }
    for (auto& c : V4l2Cards())
        cards.push_back(c);
    for (auto& c : AlsaSoundCards())
        soundCards.push_back(c);

    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Old names go before new ones are added, since a card found again may register under the same
    // name.
    for (const Registered& r : s.registered)
        media::UnregisterDevice(r.category, r.name);
    s.registered.clear();
    for (auto& c : cards)
        registerCard(c, &s.registered);
    for (auto& c : soundCards)
        registerSoundCard(c, &s.registered);
    s.cards = std::move(cards);
    s.soundCards = std::move(soundCards);
}

std::vector<std::shared_ptr<Card>> Cards() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.cards;
}

std::vector<std::shared_ptr<SoundCard>> SoundCards() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.soundCards;
}

std::shared_ptr<Card> CurrentCard() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // The current card counts only while it is still listed, as another holder may keep a replaced
    // card alive. Otherwise the first card is returned, or null when there is none.
    if (auto c = s.current.lock())
        for (auto& known : s.cards)
            if (known == c) return c;
    return s.cards.empty() ? nullptr : s.cards.front();
}

void SetCurrentCard(const std::shared_ptr<Card>& card) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.current = card;
}

}  // namespace devices
