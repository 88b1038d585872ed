#include "shell/actions.h"

// Not built yet: returns at once.
void ZipCommentsMenu() {}
