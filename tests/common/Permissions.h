#pragma once
// Root passes every file permission check, so a read-only folder refuses root nothing.
// Tests of what such a folder refuses switch root's overrides off on the calling thread
// while they run; for other users nothing changes.

#include <initializer_list>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace korvel::test {

class PermissionChecksApply {
  public:
    PermissionChecksApply() {
        if (syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        for (unsigned cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            lowered[cap / 32].effective &= ~(1u << (cap % 32));
        lowered_ = syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~PermissionChecksApply() {
        if (lowered_) syscall(SYS_capset, &header_, saved_);
    }
    PermissionChecksApply(const PermissionChecksApply&) = delete;
    PermissionChecksApply& operator=(const PermissionChecksApply&) = delete;

    // False when the overrides could not be switched off (root without the right to).
    bool active() const { return lowered_ || geteuid() != 0; }

  private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] = {};
    bool lowered_ = false;
};

} // namespace korvel::test
