#pragma once

// What the disk checker's tests share: the catalogue, small trees on disk and the program on
// its scripted seams.
#include "CatalogueStore.h"
#include "TestFiles.h"
#include "TestSupport.h"
