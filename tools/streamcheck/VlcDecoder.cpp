/*
 * Builds binary trees from tables of code strings and walks them one bit at a time to turn stream
 * bits into symbols. Strings go through fromBits into add, which grows the tree, and decode
 * follows the child links until it meets a leaf. VideoVlcDecoders::get fills the whole set of
 * trees on first use and hands out the same constant set afterwards.
 */
#include "VlcDecoder.h"

// "0000 01" gives length 6 and value 1. The length has to be kept beside the value, since leading
// zeros are part of a code.
VlcDecoder::Code VlcDecoder::fromBits(const char* bits) {
    Code c{0, 0};
    for (; *bits; ++bits) {
        if (*bits == ' ') continue;
        c.value = (c.value << 1) | (*bits == '1' ? 1u : 0u);
        ++c.length;
    }
    return c;
}

// Takes the bits from the highest down. A refused code leaves the tree unchanged, because a clash
// can only be met along nodes that were already there.
bool VlcDecoder::add(Code code, int symbol) {
    if (code.length == 0 || code.length > 16) return false;
    size_t node = 0;
    for (int i = code.length - 1; i >= 0; --i) {
        if (nodes_[node].leaf) return false;  // an earlier code is a prefix of this one
        const int bit = (code.value >> i) & 1;
        if (nodes_[node].child[bit] < 0) {
            // The index is stored before push_back, which may move the nodes; links are therefore
            // indices and not pointers.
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

bool VlcDecoder::addAll(std::span<const annexB::Row> rows) {
    // add stands before ok in the condition, so the remaining rows are still added after one has
    // failed.
    bool ok = true;
    for (const annexB::Row& r : rows)
        ok = add(r.code, r.symbol) && ok;
    return ok;
}

bool VlcDecoder::addAll(std::span<const annexB::CoefficientRow> rows) {
    bool ok = true;
    for (const annexB::CoefficientRow& r : rows)
        ok = add(r.code, runLevelSymbol(r.run, r.level)) && ok;
    return ok;
}

bool VlcDecoder::decode(BitReader& reader, int* symbol) const {
    size_t node = 0;
    for (int depth = 0; depth <= 16; ++depth) {
        if (nodes_[node].leaf) {
            *symbol = nodes_[node].symbol;
            return true;
        }
        // A code cut off by the end of the data fails here instead of reading past it.
        if (reader.bitsLeft() == 0) return false;
        const int next = nodes_[node].child[reader.read(1)];
        if (next < 0) return false;
        node = static_cast<size_t>(next);
    }
    return false;
}

const VideoVlcDecoders& VideoVlcDecoders::get() {
    static const VideoVlcDecoders decoders = [] {
        namespace B = annexB;
        VideoVlcDecoders d;
        bool ok = d.addressIncrement.addAll(B::macroblockAddressIncrement);
        ok = d.addressIncrement.add(B::macroblockEscape, 34) && ok;
        ok = d.addressIncrement.add(B::macroblockStuffing, 35) && ok;
        ok = d.typeI.addAll(B::macroblockTypeI) && ok;
        ok = d.typeP.addAll(B::macroblockTypeP) && ok;
        ok = d.typeB.addAll(B::macroblockTypeB) && ok;
        ok = d.codedBlockPattern.addAll(B::codedBlockPattern) && ok;
        ok = d.motionCode.addAll(B::motionCode) && ok;
        ok = d.dcSizeLuminance.addAll(B::dctDcSizeLuminance) && ok;
        ok = d.dcSizeChrominance.addAll(B::dctDcSizeChrominance) && ok;
        // The first coefficient of a non-intra block cannot be end_of_block, so "1" is free for (0, 1).
        for (const B::CoefficientRow& r : B::dctCoefficientsZero) {
            // "1" would be a prefix of the end of block code "10", so this tree leaves end of
            // block out.
            const char* code = (r.run == 0 && r.level == 1) ? B::firstCoefficientRun0Level1 : r.code;
            ok = d.tableZeroFirst.add(code, VlcDecoder::runLevelSymbol(r.run, r.level)) && ok;
        }
        ok = d.tableZeroFirst.add(B::dctEscape, -2) && ok;
        ok = d.tableZero.addAll(B::dctCoefficientsZero) && ok;
        ok = d.tableZero.add(B::endOfBlockZero, -1) && ok;
        ok = d.tableZero.add(B::dctEscape, -2) && ok;
        ok = d.tableOne.addAll(B::dctCoefficientsOne) && ok;
        ok = d.tableOne.add(B::endOfBlockOne, -1) && ok;
        ok = d.tableOne.add(B::dctEscape, -2) && ok;
        d.complete = ok;
        return d;
    }();
    return decoders;
}
