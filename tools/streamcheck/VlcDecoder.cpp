#include "VlcDecoder.h"

bool VlcDecoder::add(VlcCode code, int symbol) {
    if (code.length == 0 || code.length > 16) return false;
    size_t node = 0;
    for (int i = code.length - 1; i >= 0; --i) {
        if (nodes_[node].leaf) return false;  // an earlier code is a prefix of this one
        const int bit = (code.value >> i) & 1;
        if (nodes_[node].child[bit] < 0) {
            nodes_[node].child[bit] = static_cast<int>(nodes_.size());
            nodes_.push_back(Node{});
        }
        node = static_cast<size_t>(nodes_[node].child[bit]);
    }
    if (nodes_[node].leaf || nodes_[node].child[0] >= 0 || nodes_[node].child[1] >= 0) return false;
    nodes_[node].leaf = true;
    nodes_[node].symbol = symbol;
    return true;
}

bool VlcDecoder::addAll(std::span<const VlcEntry> entries) {
    bool ok = true;
    for (const VlcEntry& e : entries)
        ok = add(e.code, e.symbol) && ok;
    return ok;
}

bool VlcDecoder::addAll(std::span<const RunLevelEntry> entries) {
    bool ok = true;
    for (const RunLevelEntry& e : entries)
        ok = add(e.code, runLevelSymbol(e.run, e.level)) && ok;
    return ok;
}

bool VlcDecoder::decode(BitReader& reader, int* symbol) const {
    size_t node = 0;
    for (int depth = 0; depth <= 16; ++depth) {
        if (nodes_[node].leaf) {
            *symbol = nodes_[node].symbol;
            return true;
        }
        if (reader.bitsLeft() == 0) return false;
        const int next = nodes_[node].child[reader.read(1)];
        if (next < 0) return false;
        node = static_cast<size_t>(next);
    }
    return false;
}

const VideoVlcDecoders& VideoVlcDecoders::get() {
    static const VideoVlcDecoders decoders = [] {
        VideoVlcDecoders d;
        bool ok = d.addressIncrement.addAll(macroblockAddressIncrementCodes);
        ok = d.addressIncrement.add(macroblockEscapeCode, 34) && ok;
        ok = d.addressIncrement.add(vlcFromBits("0000 0001 111"), 35) && ok;
        ok = d.typeI.addAll(macroblockTypeCodesI) && ok;
        ok = d.typeP.addAll(macroblockTypeCodesP) && ok;
        ok = d.typeB.addAll(macroblockTypeCodesB) && ok;
        ok = d.codedBlockPattern.addAll(codedBlockPatternCodes) && ok;
        ok = d.motionCode.addAll(motionCodeCodes) && ok;
        ok = d.dcSizeLuminance.addAll(dctDcSizeLuminanceCodes) && ok;
        ok = d.dcSizeChrominance.addAll(dctDcSizeChrominanceCodes) && ok;
        // The first coefficient of a non-intra block cannot be end_of_block, so "1" is free for (0, 1).
        for (const RunLevelEntry& e : dctCoefficientTableZeroCodes) {
            const VlcCode code = (e.run == 0 && e.level == 1) ? firstCoefficientRun0Level1 : e.code;
            ok = d.tableZeroFirst.add(code, VlcDecoder::runLevelSymbol(e.run, e.level)) && ok;
        }
        ok = d.tableZeroFirst.add(dctEscapeCode, -2) && ok;
        ok = d.tableZero.addAll(dctCoefficientTableZeroCodes) && ok;
        ok = d.tableZero.add(endOfBlockTableZero, -1) && ok;
        ok = d.tableZero.add(dctEscapeCode, -2) && ok;
        ok = d.tableOne.addAll(dctCoefficientTableOneCodes) && ok;
        ok = d.tableOne.add(endOfBlockTableOne, -1) && ok;
        ok = d.tableOne.add(dctEscapeCode, -2) && ok;
        d.complete = ok;
        return d;
    }();
    return decoders;
}
