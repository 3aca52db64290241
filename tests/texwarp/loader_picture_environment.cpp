// Every test program that loads pictures writes the standard set before its
// first test, while the image library may still write.

#include <gtest/gtest.h>

#include "loader_pictures.h"

class PictureEnvironment : public testing::Environment {
public:
    void SetUp() override { pictures::library(); }
};

static testing::Environment* const picture_environment =
    testing::AddGlobalTestEnvironment(new PictureEnvironment);
