// Running the nitfdump driver from the tests.
#include "nitf/fixture.h"

namespace nitffix {

testsupport::RunResult dump(const std::vector<std::string>& args, const testsupport::TempDir& dir) {
  std::vector<std::string> argv{testsupport::bin("nitfdump").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return testsupport::run(argv, dir.path());
}

}  // namespace nitffix
