// Locks on library layers and MIRREN tables: the channel rules, with no
// lock service and with a test service that grants numbered locks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/placeholders.h"
#include "maplib/core/libraries.h"
#include "maplib/library_fixture.h"
#include "maplib/core/locks.h"
#include "maplib/library/mirren.h"
#include "support/capture.h"
#include "vkbase/calltable.h"

namespace {

// Grants locks numbered from 1 and keeps a log of the calls.
struct NumberedLocks : MirrenLockService {
  // Calls are logged before the refusal flags are looked at, so a refused call is in the log too;
  // query leaves no entry.
  std::vector<std::string> log;
  struct Held {
    std::string database, path, layer;
    int mode;
  };
  // Lock n is held at index n - 1. Releasing does not erase an entry, so numbers are not reused
  // and query still answers for a released lock.
  std::vector<Held> held;
  bool refuse_connect = false, refuse_lock = false;
  int connect(const std::string& db) override {
    log.push_back("connect " + db);
    return refuse_connect ? -3 : 0;
  }
  int disconnect(const std::string& db) override {
    log.push_back("disconnect " + db);
    return 0;
  }
  int lock(const std::string& db, int mode, const std::string& path, const std::string& layer,
           int& channel) override {
    log.push_back("lock " + db + " " + std::to_string(mode) + " " + path + " " + layer);
    // A refusal leaves channel as the caller set it and adds nothing to held.
    if (refuse_lock) return -1;
    held.push_back({db, path, layer, mode});
    channel = static_cast<int>(held.size());
    return 0;
  }
  int query(int channel, std::string& db, int& mode, std::string& path, std::string& layer) override {
    if (channel < 1 || channel > static_cast<int>(held.size())) return -1;
    const Held& h = held[static_cast<size_t>(channel) - 1];
    db = h.database, mode = h.mode, path = h.path, layer = h.layer;
    return 0;
  }
  int release(int channel) override {
    log.push_back("release " + std::to_string(channel));
    return 0;
  }
};

class Locks : public testing::Test {
 protected:
  void SetUp() override {
    LIBINI();
    libs.plain({"lib1"}, "lib1", {"roads"});
    // The tavotabs directory gives lib2 a place for MIRREN tables, which the locks on "owners"
    // name.
    std::filesystem::create_directories(libs.tiled("db1", "lib2", {"rails"}) / "tavotabs");
    int st = 0;
    // Names lie in fields of 8 characters: lib1 is filled up with blanks and db1.lib2 fits
    // exactly.
    std::string names = "lib1    db1.lib2";
    LIBOPN(names.c_str(), 8, 2, st);
    ASSERT_EQ(st, 0);
    // Installs the MIRREN path parser in feature slot 1 for the table locks, whose names are
    // locator paths.
    register_slot(CallTable::Feature, 1, MR_PARSE_F);
  }
  void TearDown() override {
    // The service is a local object of the test body and is gone by now, so its registration is
    // cleared before LIBFIN runs.
    mirren_lock_service(nullptr);
    LIBFIN();
  }
  libfix::Libraries libs;
};

// Channel 1 is a success that holds no lock, -1 a name that cannot be resolved. Releasing channel
// 1 is allowed and does nothing, while channels below 1 and access codes other than 1 and 2 end
// the program.
TEST_F(Locks, WithoutALockServiceNoLockIsHeld) {
  EXPECT_EQ(lock_layerC("lib1.roads", 1, 0), 1);
  EXPECT_EQ(lock_layerC("db1.lib2.rails", 2, 0), 1);
  EXPECT_EQ(lock_layerC("roads", 1, 0), 1);  // plain data
  EXPECT_EQ(lock_layerC("lib1.wells", 1, 0), -1);
  EXPECT_EQ(lock_tavoC("db1@lib2@tavo!qor!owners", 1, 0), 1);
  EXPECT_EQ(lock_tavoC("owners", 1, 0), -1);  // no MIRREN path
  unlock_layerC(1);
  unlock_tavoC(1);
  EXPECT_EXIT(unlock_layerC(0), testing::ExitedWithCode(3), "Invalid channel number");
  EXPECT_EXIT(unlock_tavoC(-1), testing::ExitedWithCode(3), "Invalid channel number");
  EXPECT_EXIT(lock_layerC("lib1.roads", 3, 0), testing::ExitedWithCode(3), "Invalid access code");
  EXPECT_EXIT(lock_tavoC("db1@lib2@tavo!qor!owners", 0, 0), testing::ExitedWithCode(3), "Invalid access code");
}

TEST_F(Locks, NumberedLocksAreTakenAndReleased) {
  NumberedLocks service;
  mirren_lock_service(&service);
  int a = lock_layerC("db1.lib2.rails", 1, 0);
  int b = lock_layerC(".roads", 2, 0);
  int c = lock_tavoC("db1@lib2@tavo!qor!owners", 1, 0);
  // A channel is the service's lock number plus one, because 1 is taken for "no lock": locks 1, 2
  // and 3 become 2, 3 and 4.
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 3);
  EXPECT_EQ(c, 4);
  unlock_layerC(b);
  unlock_tavoC(c);
  unlock_layerC(1);
  // Layer locks reach the service with mode 3 for both access codes, and the table lock with code
  // 1 as mode 0. lib1 has no database, hence the empty name in its entries. Each release is
  // followed by a disconnect; unlocking channel 1 logs nothing, and lock 1 is not released here.
  EXPECT_EQ(service.log, (std::vector<std::string>{"connect DB1", "lock DB1 3 LIB2 RAILS", "connect ",
                                                   "lock  3 LIB1 ROADS", "connect db1",
                                                   "lock db1 0 db1@lib2@tavo!qor!owners ", "release 2",
                                                   "disconnect ", "release 3", "disconnect db1"}));
  // A refused lock falls back to channel 1, as if there were no service, but a refused connection
  // is an error. Starting from 9 shows that both outputs are set.
  service.refuse_lock = true;
  EXPECT_EQ(lock_layerC("lib1.roads", 1, 0), 1);
  service.refuse_connect = true;
  int channel = 9, status = 9;
  LOCK_LAYER("lib1.roads", 10, 1, 0, channel, status);
  EXPECT_EQ(status, -2);
  EXPECT_EQ(channel, 0);
}

}  // namespace
