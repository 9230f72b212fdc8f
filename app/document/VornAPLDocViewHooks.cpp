// Window placements and the views restored with a new document: nothing to do until the view
// registry (with its templates and frames) provides these; it replaces this file.
#include "VornAPLDoc.h"

int CVornAPLDoc::ReadViewPlacements() { return 1; }

int CVornAPLDoc::WriteViewPlacements() { return 1; }

int CVornAPLDoc::RestoreViews() { return 1; }
