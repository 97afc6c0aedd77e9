#pragma once
// The lab's pages need the host configuration: the program's own, with the toasts kept.

#include <gtest/gtest.h>

#include <QStringList>

#include "compat_lab/host/compat_lab_host.h"
#include "support/widget_app.h"

namespace qm::test {

class LabConfigFixture : public ::testing::Test {
protected:
    void SetUp() override {
        widgetApp();
        auto host = debug::PcTemplateCompatConfig::build();
        host.toast = [this](const QString& text) { toasts << text; };
        debug::PcTemplateCompatConfig::install(host);
    }
    void TearDown() override { debug::PcTemplateCompatConfig::reset(); }
    QStringList toasts;
};

}  // namespace qm::test
