#include "discovery/ClassifyPort.h"

#include <gtest/gtest.h>

#include "unit/discovery/DiscoveryTestHelpers.h"

namespace upkeep::discovery {
namespace {

struct Expect {
    const char* port;
    bool classified;
    PortType type = PortType::None;
    const char* name = "";
};

class ClassifyPortTest : public ::testing::Test {
  protected:
    ClassifyPortTest() : registry_(test::monitorsRegistry()) {
        test::FakeUsbDevices devices;
        devices.printer.push_back(test::namedUsb("/dev/usb/lp0", "Meridot 4000", "SG12345"));
        devices.printer.push_back({"/dev/usb/lp1", {}, {}, false, 1});
        devices.printer.push_back(test::namedUsb("/dev/usb/lp2", "Meridot 5200", "SG777"));
        usb_.build(devices);
    }

    void check(const Expect& e) {
        // A descriptor left from an earlier printer must not leak into a
        // port that does not classify.
        PortDescriptor descriptor("previous", PortType::File, channel::kUnset);
        bool classified = classifyPort(e.port, descriptor, PortSources{registry_, usb_});
        EXPECT_EQ(classified, e.classified) << e.port;
        if (classified) {
            EXPECT_EQ(descriptor.portType(), e.type) << e.port;
            EXPECT_EQ(descriptor.name().str(), e.name) << e.port;
        } else {
            EXPECT_EQ(descriptor.name().str(), "previous") << e.port;
        }
        EXPECT_EQ(descriptor.channel(), channel::kUnset) << e.port;
    }

    platform::Registry registry_;
    UsbPortTable usb_;
};

TEST_F(ClassifyPortTest, WindowsPortNames) {
    const Expect cases[] = {
        {"LPT1:", true, PortType::Parallel, "LPT1:"},
        {"LPT2:", true, PortType::Parallel, "LPT2:"},
        {"lpt1:", false},  // "LPT" counts only in capitals
        {"Lpt1:", false},
        {"LK_Tcp", true, PortType::TcpIp, "10.1.2.3"},
        {"LK_Ipx", true, PortType::IpxSpx, "0000000A.00A0C9123456"},
        {"LK_LowerPrefix", false},  // prefixes are case-sensitive
        // Linkora identifiers in neither form: the test monitor's text when
        // it knows the port, another monitor's when it does, else unlisted.
        {"LK_NoPrefixTest", true, PortType::TcpIp, "10.1.2.60"},
        {"LK_NoPrefixStd", true, PortType::TcpIp, "10.1.2.7"},
        {"LK_NoPrefix", false},
        {"IP_EmptyHost", true, PortType::TcpIp, "192.168.1.20"},
        {"IP_Neither", false},
        // Both the Standard TCP/IP monitor and the USB table know USB001:
        // the TCP/IP key is asked first.
        {"USB001", true, PortType::TcpIp, "192.168.1.25"},
        {"USB/Meridot 4000/SG12345", true, PortType::Usb, "/dev/usb/lp0"},
        {"usb/Meridot 4000/SG12345", false},
        {"IPX_Full", true, PortType::IpxSpx, "0000000A.00A0C9123456"},
        {"IPX_NoNet", false},
        {"TEST_1", true, PortType::TcpIp, "10.1.2.8"},
        {"COM1:", false},
        {"", false},
    };
    for (const Expect& e : cases)
        check(e);
}

TEST_F(ClassifyPortTest, DeviceUris) {
    const Expect cases[] = {
        {"socket://127.0.0.5:9100", true, PortType::TcpIp, "127.0.0.5"},
        {"socket://printer7.example", true, PortType::TcpIp, "printer7.example"},
        {"lpd://127.0.0.7/queue", true, PortType::TcpIp, "127.0.0.7"},
        {"ipp://127.0.0.6/ipp/print", true, PortType::TcpIp, "127.0.0.6"},
        {"ipps://admin:secret@10.0.0.9:631/ipp/print", true, PortType::TcpIp, "10.0.0.9"},
        {"http://10.0.0.10:631/ipp", true, PortType::TcpIp, "10.0.0.10"},
        {"HTTPS://10.0.0.11/ipp", true, PortType::TcpIp, "10.0.0.11"},
        {"ipp://[fe80::1]:631/ipp/print", true, PortType::TcpIp, "fe80::1"},
        {"socket://", false},
        {"socket://:9100", false},
        {"ipp://%zz/x", false},
        {"ipp://a%00b/", false},  // an escaped NUL
        {"usb://Meridot/4000?serial=SG12345", true, PortType::Usb, "/dev/usb/lp0"},
        {"usb://Meridot/Meridot%205200?serial=SG777&interface=1", true, PortType::Usb,
         "/dev/usb/lp2"},
        {"usb://Meridot/4000?serial=SG99999", false},  // not plugged in
        {"usb://Meridot/4000", false},                 // no serial: cannot tell printers apart
        {"parallel:/dev/lp0", true, PortType::Parallel, "parallel:/dev/lp0"},
        {"dnssd://Meridot%204000._ipp._tcp.local/", false},
        {"file:///tmp/out", false},
        {"serial:/dev/ttyS0", false},
        {"socket//127.0.0.5", false},
    };
    for (const Expect& e : cases)
        check(e);
}

}  // namespace
}  // namespace upkeep::discovery
