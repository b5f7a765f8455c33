/*
 * Checks the sentence DoneSummary builds from an OperationResult and a past-tense verb. "X of Y"
 * appears only when fewer pictures were done than counted, and one picture takes the singular.
 * Renamed, skipped and duplicate counts add their own parts only when they are nonzero.
 */
#include "vault/operation_summary.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(DoneSummary, SaysWhatWasDoneAndWhatWasLeftOut) {
    struct Case {
        OperationResult result;
        const char* pastTense;
        const char* expected;
    };
    // Only done and total are set here. The first two cases show that the other counts, left at
    // zero, add nothing to the sentence.
    auto result = [](std::size_t done, std::size_t total) {
        OperationResult r;
        r.done = done;
        r.total = total;
        return r;
    };
    OperationResult renamed = result(120, 120);
    renamed.renamed = 60;
    OperationResult skipped = result(5, 5);
    skipped.notPictures = 2;
    // With done and total both zero, the sentence still reads "Imported 0 pictures" with no "of"
    // part, and the duplicates part follows after a semicolon.
    OperationResult duplicates = result(0, 0);
    duplicates.duplicates = 3;
    OperationResult all = result(4, 5);
    all.notPictures = 1;
    all.duplicates = 1;
    const std::vector<Case> cases = {
        {result(1, 1), "exported", "Exported 1 picture"},
        {result(3, 4), "deleted", "Deleted 3 of 4 pictures"},
        {renamed, "exported", "Exported 120 pictures (60 under a new name)"},
        {skipped, "imported", "Imported 5 pictures; 2 files skipped (not pictures)"},
        {duplicates, "imported", "Imported 0 pictures; 3 already in this folder"},
        {all, "imported",
         "Imported 4 of 5 pictures; 1 file skipped (not pictures); 1 already in this folder"},
    };
    for (const Case& c : cases) EXPECT_EQ(DoneSummary(c.result, c.pastTense), c.expected);
}

}  // namespace
}  // namespace qm
