// Runs after the test set-up has written, with `reg add`, a "Content Type"
// of application/x-zentest for ".zentest" and of text/plain for ".js" into
// the Wine prefix's HKEY_CLASSES_ROOT.
#include <gtest/gtest.h>

#include "files/content_type.h"

namespace zentavo::files {
namespace {

TEST(RegistryContentTypes, CompleteTheTableExceptPlainTextScripts) {
  EXPECT_EQ(contentTypeByName("a.zentest"), "application/x-zentest");
  EXPECT_EQ(contentTypeByName("A.ZENTEST"), "application/x-zentest");
  EXPECT_EQ(contentTypeByName("app.js"), "text/javascript; charset=utf-8");
}

}  // namespace
}  // namespace zentavo::files
