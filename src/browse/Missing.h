#pragma once

#include "CatalogueBrowsing.h"
#include "CatalogueStore.h"
#include "Place.h"
#include "TextHash.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What one disk lacks of another, to check a backup: the files of disk A that disk B does not
// hold. B holds a file of A when it has a file of the same name (byte for byte), in any folder,
// whose size is A's file's size. Where a size is not known (a record of another program's or
// an older Velmora's) the name alone decides, so that a catalogue without sizes is checked by
// names rather than reported as lacking everything: a file of A whose size is unknown is
// lacking only when B has no file of its name at all, and a file of B whose size is unknown
// holds every file of A of its name. Times are not compared: a copy keeps its contents, not
// always its time.
class Missing
{
public:
    // Notes one file of B.
    void addHeld(std::string_view name, const FileFacts& facts);
    // A receiver for scanPlaces that notes each record as one of B's; valid while this lives.
    CatalogueStore::PlaceReceiver heldReceiver();
    // Whether B lacks a file of A of this name and these facts.
    bool lacks(std::string_view name, const FileFacts& facts) const;

    // The files of disk a that disk b lacks (each disk read by each of its spellings), by
    // folder, then name (the lists' order), then id. Each disk is read in a snapshot of its
    // own: a recording of either between the two reads is seen by the second only.
    static std::vector<Place> of(CatalogueStore& store, const DiskOverview& a,
                                 const DiskOverview& b);

private:
    // What B holds of one name.
    struct Held
    {
        bool unsized = false;            // a file of unknown size
        std::vector<std::int64_t> sizes; // the known sizes, each once
    };
    TextMap<Held> m_held;
};
