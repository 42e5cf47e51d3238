/*
 * Maps a channel number to its video carrier by direct lookup in one of two fixed tables, chosen
 * by input type. The position in a table is the channel number less one, so an entry cannot be
 * moved or left out without giving later channels the wrong carrier.
 */
#include "CarrierTables.h"

namespace devices {

// Antenna: 1-3 VHF low, 4-12 VHF high, 13-62 UHF.
const std::array<uint32_t, kAntennaChannels> kAntennaCarriersKHz = {
    91250,  97250,  103250, 171250, 177250, 183250, 189250, 193250, 199250, 205250, 211250, 217250, 471250,
    477250, 483250, 489250, 495250, 501250, 507250, 513250, 519250, 525250, 531250, 537250, 543250, 549250,
    555250, 561250, 567250, 573250, 579250, 585250, 591250, 597250, 603250, 609250, 615250, 621250, 627250,
    633250, 639250, 645250, 651250, 657250, 663250, 669250, 675250, 681250, 687250, 693250, 699250, 705250,
    711250, 717250, 723250, 729250, 735250, 741250, 747250, 753250, 759250, 765250,
};

// Cable: 1-12 as the VHF low plan, C13-C21 mid band, C22, C23-C27 and C28-C63 super band.
const std::array<uint32_t, kCableChannels> kCableCarriersKHz = {
    91250,  97250,  103250, 109250, 115250, 121250, 127250, 133250, 139250, 145250, 151250, 157250, 109250,
    115250, 121250, 127250, 133250, 139250, 145250, 151250, 157250, 165250, 223250, 231250, 237250, 243250,
    249250, 253250, 259250, 265250, 271250, 277250, 283250, 289250, 295250, 301250, 307250, 313250, 319250,
    325250, 331250, 337250, 343250, 349250, 355250, 361250, 367250, 373250, 379250, 385250, 391250, 397250,
    403250, 409250, 415250, 421250, 427250, 433250, 439250, 445250, 451250, 457250, 463250,
};

// Antenna channel 13 reads entry 12, 471250 kHz, while cable channel 13 gives 109250 kHz, the same
// carrier as cable channel 4.
std::optional<uint32_t> ChannelCarrierKHz(TunerInputType type, int32_t channel) {
    if (type == TunerInputAntenna) {
        if (channel < 1 || channel > kAntennaChannels) return std::nullopt;
        return kAntennaCarriersKHz[static_cast<size_t>(channel - 1)];
    }
    // Every type other than antenna ends up here and is treated as cable.
    if (channel < 1 || channel > kCableChannels) return std::nullopt;
    return kCableCarriersKHz[static_cast<size_t>(channel - 1)];
}

}  // namespace devices
