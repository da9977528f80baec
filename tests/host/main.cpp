// The host tests need a Qt application on the main thread. The binary doubles as the helper process of
// the multi-process tests (see HostTestSupport.h).
#include "tests/host/HostTestSupport.h"

#include <QCoreApplication>
#include <cstring>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc >= 2 && std::strncmp(argv[1], "--helper-", 9) == 0)
        return tw::host::test::runHelper(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
