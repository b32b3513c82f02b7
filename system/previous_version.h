// Removing an earlier installation before a new one starts.
#pragma once

// Of the product in other language sets; non-zero when one was removed.
int RemoveOtherLanguageVersions();
// Of an earlier version of the product.
int RemovePreviousVersion();
