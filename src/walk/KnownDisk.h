#pragma once

#include <string>

class CatalogueStore;

// The known-disk rule of every program that records a disk (the Disk Checker's Search,
// velmora-cli record): a disk name is known when the catalogue holds a record on a disk of
// that exact name, letter case aside. Patterns play no part: "D*" names the disk "D*" only.
// The lookup moves the store's cursor, as any FindFirst does.
bool isKnownDisk(CatalogueStore& store, const std::string& diskName);
