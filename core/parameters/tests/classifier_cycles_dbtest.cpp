// The classifier tree refuses a parent that would make an element its own ancestor, at any depth.
#include "testdb.h"

#include <gtest/gtest.h>

#include <stdexcept>

// Builds a chain of three, 970001 over 970002 over 970003, inside a transaction that is rolled
// back at the end, so the tree in the database stays as it was.
TEST(ClassifierCycles, AParentBelowTheElementIsRefusedAtAnyDepth)
{
    auto pg = bvxtest::connectTestDb();
    bvxtest::exec(pg.get(), "begin");
    bvxtest::exec(pg.get(), "insert into classifiers (classifier_id, parent_classifier_id, name) values "
                            "(970001, null, 'Корень'), (970002, 970001, 'Ветка'), (970003, 970002, 'Лист')");
    // Moving within the tree stays allowed.
    EXPECT_NO_THROW(bvxtest::exec(pg.get(), "update classifiers set parent_classifier_id = 970001 where classifier_id = 970003"));
    // Puts the leaf back under the branch, so the first refused move closes a loop through two
    // levels and the second through one.
    EXPECT_NO_THROW(bvxtest::exec(pg.get(), "update classifiers set parent_classifier_id = 970002 where classifier_id = 970003"));
    for (const char *Move : {"update classifiers set parent_classifier_id = 970003 where classifier_id = 970001",
                             "update classifiers set parent_classifier_id = 970002 where classifier_id = 970001"}) {
        // PostgreSQL refuses further statements in a transaction after an error; going back to the
        // savepoint makes the next move possible.
        bvxtest::exec(pg.get(), "savepoint s");
        try {
            bvxtest::exec(pg.get(), Move);
            ADD_FAILURE() << "accepted: " << Move;
        } catch (const std::runtime_error &E) {
            // The text is checked so that an unrelated database error does not count as the
            // refusal.
            EXPECT_NE(std::string(E.what()).find("потомком самого себя"), std::string::npos) << E.what();
        }
        bvxtest::exec(pg.get(), "rollback to savepoint s");
    }
    EXPECT_EQ(bvxtest::scalar(pg.get(), "select parent_classifier_id from classifiers where classifier_id = 970001"), "");
    bvxtest::exec(pg.get(), "rollback");
}
