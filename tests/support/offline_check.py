"""Fails unless the tests run where loopback is the only network: nothing they send can leave the machine."""

import sys

# Per network namespace, unlike /sys/class/net.
with open("/proc/self/net/dev") as devices:
    names = [line.split(":")[0].strip() for line in devices.readlines()[2:]]
if names != ["lo"]:
    print(f"network interfaces besides loopback: {names}")
    print("0 passed, 1 failed")
    sys.exit(1)
print("1 passed, 0 failed")
