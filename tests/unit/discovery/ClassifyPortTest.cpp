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
        devices.printer.push_back(test::idUsb("/dev/usb/lp3", "MFG:Meridot;MDL:Meridot 7100;"));
        devices.printer.push_back(test::idUsb("/dev/usb/lp4", "MFG:Meridot;MDL:7100;SN:ID42;"));
        devices.printer.push_back(test::idUsb("/dev/usb/lp5", "MFG:Meridot;MDL:8000;CMD:PJL;"));
        usb_.build(devices);
        dnssd_.services["Meridot 4000|_ipp._tcp|local"] = {"m4000.local", "127.0.0.9", 631};
        dnssd_.services["Raw|_pdl-datastream._tcp|local"] = {"raw.local", "127.0.0.9", 9101};
        dnssd_.services["Six|_ipp._tcp|local"] = {"six.local", "::1", 631};
        dnssd_.services["Printer v2.1|_printer._tcp|example.org"] = {"p.example.org", "10.0.0.3",
                                                                     515};
        dnssd_.services["Meridot Lab|_ipp._tcp|local"] = {"lab.local", "127.0.0.11", 631};
        dnssd_.services["Meridot Lab|_ipps._tcp|local"] = {"lab.local", "127.0.0.11", 631};
        dnssd_.services["labprinter.local||"] = {"labprinter.local", "127.0.0.12", 0};
    }

    void check(const Expect& e) {
        // A descriptor left from an earlier printer must not leak into a
        // port that does not classify.
        PortDescriptor descriptor("previous", PortType::File, channel::kUnset);
        bool classified = classifyPort(e.port, descriptor, PortSources{registry_, usb_, &dnssd_});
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
    test::FakeResolver dnssd_;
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
        // A socket URI keeps its data port, the default one left out; the
        // other schemes' ports are their own protocol's.
        {"socket://127.0.0.5:9100", true, PortType::TcpIp, "127.0.0.5"},
        {"socket://127.0.0.5:9101", true, PortType::TcpIp, "127.0.0.5:9101"},
        {"socket://printer7.example", true, PortType::TcpIp, "printer7.example"},
        {"socket://printer7.example:9102/", true, PortType::TcpIp, "printer7.example:9102"},
        {"socket://[::1]:9101", true, PortType::TcpIp, "[::1]:9101"},
        {"socket://[::1]:9100", true, PortType::TcpIp, "::1"},
        {"socket://[::1]", true, PortType::TcpIp, "::1"},
        {"lpd://127.0.0.7/queue", true, PortType::TcpIp, "127.0.0.7"},
        {"lpd://[::1]/q", true, PortType::TcpIp, "::1"},
        {"ipp://127.0.0.6:8631/ipp/print", true, PortType::TcpIp, "127.0.0.6"},
        {"ipp://[::1]:631/ipp/print", true, PortType::TcpIp, "::1"},
        {"ipps://admin:secret@10.0.0.9:631/ipp/print", true, PortType::TcpIp, "10.0.0.9"},
        {"http://10.0.0.10:631/ipp", true, PortType::TcpIp, "10.0.0.10"},
        {"HTTPS://10.0.0.11/ipp", true, PortType::TcpIp, "10.0.0.11"},
        {"ipp://[fe80::1]:631/ipp/print", true, PortType::TcpIp, "fe80::1"},
        // Ports and hosts that would be read as another printer's.
        {"socket://127.0.0.5:0", false},
        {"socket://127.0.0.5:65536", false},
        {"socket://127.0.0.5:91x", false},
        {"socket://10.0.0.256", false},
        {"socket://10.0.0", false},
        {"socket://[printer7]:9100", false},
        {"socket://[::1", false},
        {"socket://[::1]9100", false},
        {"socket://a:b:9100", false},
        {"socket://", false},
        {"socket://:9100", false},
        {"ipp://%zz/x", false},
        {"ipp://a%00b/", false},  // an escaped NUL
        {"ipp://a%20b/", false},  // a space in a host
        // USB by serial number, else by the device ID's maker and model.
        {"usb://Meridot/4000?serial=SG12345", true, PortType::Usb, "/dev/usb/lp0"},
        {"usb://Meridot/Meridot%205200?serial=SG777&interface=1", true, PortType::Usb,
         "/dev/usb/lp2"},
        {"usb://Meridot/4000?serial=SG99999", false},  // not plugged in
        {"usb://Meridot/4000", false},                 // no device ID says Meridot 4000
        {"usb://Meridot/7100?serial=ID42", true, PortType::Usb, "/dev/usb/lp4"},
        {"usb://meridot/8000", true, PortType::Usb, "/dev/usb/lp5"},
        {"usb://Meridot/Meridot%208000", true, PortType::Usb, "/dev/usb/lp5"},
        {"usb://Meridot/800", false},
        {"usb://Other/8000", false},
        {"parallel:/dev/lp0", true, PortType::Parallel, "/dev/lp0"},
        {"parallel:/dev/lp1", true, PortType::Parallel, "/dev/lp1"},
        {"parallel:", false},
        {"parallel:lp1", false},
        // DNS-SD: the resolved address; a raw service keeps its port. A name
        // that does not resolve is a printer that cannot be reached.
        {"dnssd://Meridot%204000._ipp._tcp.local/?uuid=1", true, PortType::TcpIp, "127.0.0.9"},
        {"dnssd://Raw._pdl-datastream._tcp.local./", true, PortType::TcpIp, "127.0.0.9:9101"},
        {"dnssd://Six._ipp._tcp.local/", true, PortType::TcpIp, "::1"},
        {"dnssd://Printer%20v2.1._printer._tcp.example.org/", true, PortType::TcpIp, "10.0.0.3"},
        {"dnssd://Gone._ipp._tcp.local/", true, PortType::TcpIp, ""},
        {"dnssd://no-service-type/", false},
        // Driverless queues name the service in an ipp URI; mDNS host names
        // are resolved the same way when the system cannot.
        {"ipp://Meridot%20Lab._ipp._tcp.local/", true, PortType::TcpIp, "127.0.0.11"},
        {"ipps://Meridot%20Lab._ipps._tcp.local/", true, PortType::TcpIp, "127.0.0.11"},
        {"ipp://labprinter.local:631/ipp/print", true, PortType::TcpIp, "127.0.0.12"},
        {"socket://labprinter.local:9101", true, PortType::TcpIp, "127.0.0.12:9101"},
        {"ipp://gone.local/ipp/print", true, PortType::TcpIp, ""},
        {"snmp://10.0.0.22", true, PortType::TcpIp, "10.0.0.22"},
        // Another print server's queues and classes are not printers.
        {"ipp://server.example/printers/lab", false},
        {"http://server.example:631/classes/all", false},
        // A maker's own backend, and wrappers around a device URI.
        {"mvend:/net/Meridot%204000?ip=10.0.0.21", true, PortType::TcpIp, "10.0.0.21"},
        {"mvend:/net/M?hostname=printer9.example", true, PortType::TcpIp, "printer9.example"},
        {"mvend:/net/M?zc=Raw", true, PortType::TcpIp, "127.0.0.9:9101"},
        {"mvend:/net/M?zc=Meridot%204000", true, PortType::TcpIp, "127.0.0.9"},
        {"mvend:/net/M?zc=Nobody", true, PortType::TcpIp, ""},
        {"mvend:/net/M", false},
        {"mvend:/usb/Meridot%204000?serial=SG12345", true, PortType::Usb, "/dev/usb/lp0"},
        {"mvend:/usb/M?serial=SG99999", false},
        {"beh:/1/3/5/socket://127.0.0.5:9101", true, PortType::TcpIp, "127.0.0.5:9101"},
        {"beh:/0/0/0/beh:/1/1/1/lpd://127.0.0.7/q", true, PortType::TcpIp, "127.0.0.7"},
        {"beh:/1/3/5/serial:/dev/ttyS0", false},
        {"file:///tmp/out", false},
        {"serial:/dev/ttyS0", false},
        {"socket//127.0.0.5", false},
    };
    for (const Expect& e : cases)
        check(e);
}

TEST_F(ClassifyPortTest, NamesThatWouldBeCutAreRefused) {
    for (std::size_t length : {250u, 251u}) {
        const std::string host(length, 'h');
        Classification found =
            classify("socket://" + host + ":9101", PortSources{registry_, usb_, &dnssd_});
        EXPECT_EQ(found.classified(), length == 250) << length;
    }
    Classification parallel = classify("parallel:/" + std::string(255, 'd'), {registry_, usb_});
    EXPECT_FALSE(parallel.classified());
}

// The rules and problems of the other ports are in the discovery report rows.
TEST_F(ClassifyPortTest, DnssdWithoutAResolverSaysWhy) {
    Classification found = classify("dnssd://Meridot%204000._ipp._tcp.local/", {registry_, usb_});
    EXPECT_EQ(found.names, std::vector<std::string>{""});
    EXPECT_FALSE(found.problem.empty());
}

TEST(DnssdInstance, ServiceNameTypeAndDomain) {
    const struct {
        const char* host;
        const char* expected;  // "name|type|domain", or "" for none
    } cases[] = {
        {"Meridot 4000._ipp._tcp.local", "Meridot 4000|_ipp._tcp|local"},
        {"Meridot 4000._ipp._tcp.local.", "Meridot 4000|_ipp._tcp|local"},
        {"A.b._tcp._pdl-datastream._tcp.example.org", "A.b._tcp|_pdl-datastream._tcp|example.org"},
        {"N._ipp._tcp", "N|_ipp._tcp|local"},
        {"N._x._udp.local", "N|_x._udp|local"},
        {"_ipp._tcp.local", ""},
        {"N.ipp.tcp.local", ""},
        {"N._ipp._tcpx.local", ""},
    };
    for (const auto& c : cases) {
        std::optional<platform::ServiceInstance> found = dnssdInstance(c.host);
        std::string text = found ? found->name + "|" + found->type + "|" + found->domain : "";
        EXPECT_EQ(text, c.expected) << c.host;
    }
}

}  // namespace
}  // namespace upkeep::discovery
