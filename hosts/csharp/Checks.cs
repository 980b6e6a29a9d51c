// What the C# declarations refuse, against the library: every function
// that takes an OrbNetAddr throws ArgumentException, naming the parameter,
// for a host that does not fit the record (1024 bytes or more as the
// marshaller encodes it), before the call; a host that fits passes whole.
// Every function that takes a buffer refuses a size one past the array (or
// an offset outside it) without touching the socket, and passes null, 0
// and negative sizes to the library. Then the object layer (OrbNetSockets)
// on loopback: its exchange, its exceptions, Dispose and the finaliser.
// Exits with 1 when a check fails.
//
//   mono checks.exe [VERSION]   (the library by its run-time name; VERSION:
//                               the project's, which the assembly must carry)
using System;
using System.IO;
using System.Net;
using System.Runtime.InteropServices;
using System.Text;
using System.Threading;
using OrbNetSockets;

static class Checks
{
    static int failures;

    static void Check(bool ok, string what)
    {
        Console.WriteLine("{0,-72} {1}", what, ok ? "ok" : "FAILED");
        if (!ok)
            ++failures;
    }

    // The parameter name of the ArgumentException call throws, else null.
    static string Refused(Action call)
    {
        try {
            call();
        } catch (ArgumentException e) {
            return e.ParamName;
        }
        return null;
    }

    // The exception call throws, else null.
    static Exception Thrown(Action call)
    {
        try {
            call();
        } catch (Exception e) {
            return e;
        }
        return null;
    }

    static bool Absent(IntPtr handle)
    {
        return handle == OrbNet.ORBNET_FAILED || handle == OrbNet.ORBNET_TIMED_OUT || handle == OrbNet.ORBNET_INVALID;
    }

    static string Text(byte[] bytes, int offset, int count)
    {
        return Encoding.ASCII.GetString(bytes, offset, count);
    }

    // The handle from opener on the first port that is free, of 64 (the raw
    // records keep port 0, so the raw checks take fixed ports).
    static IntPtr OpenOnFreePort(Func<OrbNetAddr, IntPtr> opener, out int port)
    {
        int first = new Random().Next(12000);
        for (int i = 0; i < 64; ++i) {
            port = 20000 + (first + i) % 12000;
            IntPtr handle = opener(Record("127.0.0.1", port));
            if (!Absent(handle))
                return handle;
        }
        port = 0;
        return OrbNet.ORBNET_FAILED;
    }

    // Every buffer-taking function against the library, on one connection
    // and one datagram endpoint.
    static void Buffers()
    {
        int port, dgPort;
        IntPtr server = OpenOnFreePort(OrbNet.OrbNetServerStart, out port);
        IntPtr c = OrbNet.OrbNetConnect(Record("127.0.0.1", port), 5);
        IntPtr a = OrbNet.OrbNetServerWaitForConnection(server, 5);
        IntPtr dg = OpenOnFreePort(OrbNet.OrbNetServerDgStart, out dgPort);
        OrbNetAddr target = Record("127.0.0.1", dgPort);
        Check(!Absent(c) && !Absent(a) && !Absent(dg), "a connection and a datagram endpoint on loopback");
        OrbNetAddr from = new OrbNetAddr();
        byte[] eight = new byte[8], two = Encoding.ASCII.GetBytes("no");
        var refusals = new Tuple<string, string, Action>[] {
            Tuple.Create<string, string, Action>("OrbNetRecv, size 9 into 8 bytes", "size",
                () => OrbNet.OrbNetRecv(a, eight, 9, 5)),
            Tuple.Create<string, string, Action>("OrbNetRecv, size 8 at offset 1", "size",
                () => OrbNet.OrbNetRecv(a, eight, 1, 8, 5)),
            Tuple.Create<string, string, Action>("OrbNetRecv, offset 9", "offset",
                () => OrbNet.OrbNetRecv(a, eight, 9, 0, 5)),
            Tuple.Create<string, string, Action>("OrbNetRecv, offset -1", "offset",
                () => OrbNet.OrbNetRecv(a, eight, -1, 1, 5)),
            Tuple.Create<string, string, Action>("OrbNetRecvBuffer, size 9 into 8 bytes", "size",
                () => OrbNet.OrbNetRecvBuffer(a, eight, 9u, 5)),
            Tuple.Create<string, string, Action>("OrbNetRecvBuffer, size (uint)-1", "size",
                () => OrbNet.OrbNetRecvBuffer(a, eight, unchecked((uint)-1), 5)),
            Tuple.Create<string, string, Action>("OrbNetRecvBuffer, size 8 at offset 1", "size",
                () => OrbNet.OrbNetRecvBuffer(a, eight, 1, 8u, 5)),
            Tuple.Create<string, string, Action>("OrbNetSend, length 3 of 2 bytes", "length",
                () => OrbNet.OrbNetSend(c, two, 3u, 5)),
            Tuple.Create<string, string, Action>("OrbNetSend, length 2 at offset 1", "length",
                () => OrbNet.OrbNetSend(c, two, 1, 2u, 5)),
            Tuple.Create<string, string, Action>("OrbNetSendBuffer, length 3 of 2 bytes", "length",
                () => OrbNet.OrbNetSendBuffer(c, two, 3u, 5)),
            Tuple.Create<string, string, Action>("OrbNetSendBuffer, length 4096 of 2 bytes", "length",
                () => OrbNet.OrbNetSendBuffer(c, two, 4096u, 5)),
            Tuple.Create<string, string, Action>("OrbNetSendBuffer, offset 3", "offset",
                () => OrbNet.OrbNetSendBuffer(c, two, 3, 0u, 5)),
            Tuple.Create<string, string, Action>("OrbNetDgRecv, size 9 into 8 bytes", "size",
                () => OrbNet.OrbNetDgRecv(dg, eight, 9, ref from, 5)),
            Tuple.Create<string, string, Action>("OrbNetDgRecv, size 8 at offset 1", "size",
                () => OrbNet.OrbNetDgRecv(dg, eight, 1, 8, ref from, 5)),
            Tuple.Create<string, string, Action>("OrbNetDgSend, length 3 of 2 bytes", "length",
                () => OrbNet.OrbNetDgSend(target, two, 3)),
            Tuple.Create<string, string, Action>("OrbNetDgSend, length 2 at offset 1", "length",
                () => OrbNet.OrbNetDgSend(target, two, 1, 2)),
            Tuple.Create<string, string, Action>("OrbNetGetConnectedHostName, capacity 15", "out",
                () => OrbNet.OrbNetGetConnectedHostName(a, new StringBuilder(15))),
            Tuple.Create<string, string, Action>("OrbNetGetFullHostName, capacity 9 for 127.0.0.1", "out",
                () => OrbNet.OrbNetGetFullHostName("127.0.0.1", new StringBuilder(9))),
        };
        // Data waits on both sides: a refused call must leave it there.
        Check(OrbNet.OrbNetSendBuffer(c, Encoding.ASCII.GetBytes("abcd"), 4u, 5) == 4 &&
            OrbNet.OrbNetDgSend(target, Encoding.ASCII.GetBytes("dgram"), 5) == 5, "data waits for the receives");
        foreach (var refusal in refusals)
            Check(Refused(refusal.Item3) == refusal.Item2, refusal.Item1 + " is refused (" + refusal.Item2 + ")");
        var message = Thrown(() => OrbNet.OrbNetRecv(a, eight, 9, 5));
        Check(message is ArgumentOutOfRangeException && message.Message.Contains("size 9") &&
            message.Message.Contains("pass at most 8"), "the refusal says what was passed and what to pass");
        Check(OrbNet.OrbNetRecvBuffer(a, eight, 2, 4u, 5) == 4 && Text(eight, 2, 4) == "abcd",
            "the refused receives took nothing: abcd arrives whole, at offset 2");
        Check(OrbNet.OrbNetDgRecv(dg, eight, 1, 7, ref from, 5) == 5 && Text(eight, 1, 5) == "dgram" &&
            from.host == "127.0.0.1", "and the datagram waits, from 127.0.0.1");
        Check(OrbNet.OrbNetSend(c, Encoding.ASCII.GetBytes("xyz"), 1, 2u, 5) == 2 &&
            OrbNet.OrbNetRecvBuffer(a, eight, 2u, 5) == 2 && Text(eight, 0, 2) == "yz" &&
            OrbNet.OrbNetRecv(a, eight, 8, 1) == -2, "the refused sends sent nothing: only yz (offset 1) arrives");
        Check(OrbNet.OrbNetDgRecv(dg, eight, 8, ref from, 0) == -2, "and no datagram was sent");

        // Null, 0 and negative sizes reach the library and get its results.
        Check(OrbNet.OrbNetSendBuffer(c, null, 0u, 5) == -1 && OrbNet.OrbNetSendBuffer(c, two, 0u, 5) == 0,
            "OrbNetSendBuffer: null data gives -1 even for 0 bytes, 0 bytes of an array 0");
        Check(OrbNet.OrbNetSend(c, null, 2u, 5) == -1 && OrbNet.OrbNetSend(c, two, 0u, 5) == -1,
            "OrbNetSend: null data and a length of 0 give -1");
        Check(OrbNet.OrbNetRecv(a, null, 4, 5) == -1 && OrbNet.OrbNetRecv(a, eight, 0, 5) == -1 &&
            OrbNet.OrbNetRecv(a, eight, -1, 5) == -1, "OrbNetRecv: a null buffer, size 0 and -1 give -1");
        Check(OrbNet.OrbNetRecvBuffer(a, null, 4u, 5) == -1 && OrbNet.OrbNetRecvBuffer(a, eight, 0u, 5) == -1,
            "OrbNetRecvBuffer: a null buffer and size 0 give -1");
        Check(OrbNet.OrbNetDgSend(target, null, 0) == 0 && OrbNet.OrbNetDgRecv(dg, eight, 8, ref from, 5) == 0,
            "OrbNetDgSend: null data of length 0 sends an empty datagram");
        Check(OrbNet.OrbNetDgSend(target, null, 2) == -1 && OrbNet.OrbNetDgSend(target, two, -1) == -1,
            "OrbNetDgSend: null data of length 2 and length -1 give -1");
        Check(OrbNet.OrbNetDgRecv(dg, null, 8, ref from, 0) == -1 && OrbNet.OrbNetDgRecv(dg, eight, -1, ref from, 0) == -1,
            "OrbNetDgRecv: a null buffer and size -1 give -1");
        Check(OrbNet.OrbNetGetConnectedHostName(a, null) == 0 && OrbNet.OrbNetGetFullHostName("127.0.0.1", null) == 0,
            "the name functions: a null out gives 0");
        var name = new StringBuilder(16);
        var full = new StringBuilder(10);
        Check(OrbNet.OrbNetGetConnectedHostName(a, name) == 1 && name.ToString() == "127.0.0.1",
            "OrbNetGetConnectedHostName takes capacity 16");
        Check(Refused(() => OrbNet.OrbNetGetFullHostName("127.0.0.1", full)) == null,
            "OrbNetGetFullHostName takes capacity 10 for 127.0.0.1");
        // IntPtr: the caller's memory, as in C.
        IntPtr memory = Marshal.AllocHGlobal(4);
        try {
            Marshal.Copy(Encoding.ASCII.GetBytes("ptr!"), 0, memory, 4);
            Check(OrbNet.OrbNetSendBuffer(c, memory, 4u, 5) == 4 && OrbNet.OrbNetSend(c, memory, 1u, 5) == 1 &&
                OrbNet.OrbNetDgSend(target, memory, 3) == 3, "the IntPtr forms send the caller's memory");
            Marshal.WriteInt32(memory, 0);
            Check(OrbNet.OrbNetRecvBuffer(a, memory, 4u, 5) == 4 && OrbNet.OrbNetRecv(a, memory, 1, 5) == 1 &&
                Marshal.PtrToStringAnsi(memory, 4) == "ptr!" && OrbNet.OrbNetDgRecv(dg, memory, 4, ref from, 5) == 3,
                "and receive into it");
        } finally {
            Marshal.FreeHGlobal(memory);
        }
        OrbNet.OrbNetCloseConnection(c);
        OrbNet.OrbNetCloseConnection(a);
        OrbNet.OrbNetServerStop(server);
        OrbNet.OrbNetServerDgStop(dg);
    }

    static void Objects()
    {
        Library.Start();
        using (Listener listener = Listener.Listen("127.0.0.1", 0)) {
            int port = listener.Port;
            Check(port > 0, "Listener on port 0: the system chose " + port);
            Check(Thrown(() => listener.Accept(0)) is TimeoutException, "Accept with none waiting: TimeoutException");
            using (Connection client = Connection.Connect("127.0.0.1", port, 5))
            using (Connection accepted = listener.Accept(5)) {
                Check(accepted.RemoteHost == "127.0.0.1", "Connect and Accept: the peer is 127.0.0.1");
                byte[] data = new byte[100000];
                for (int i = 0; i < data.Length; ++i)
                    data[i] = (byte)(i % 251);
                client.SendAll(data, 5);
                byte[] back = new byte[data.Length + 2];
                accepted.ReceiveExactly(back, 2, data.Length, 5);
                bool same = true;
                for (int i = 0; i < data.Length; ++i)
                    same &= back[i + 2] == data[i];
                Check(same, "SendAll of 100000 bytes, ReceiveExactly at offset 2");
                Check(accepted.Send(data, 0, 3, 5) == 3 && client.Receive(back, 0, back.Length, 5) == 3 &&
                    back[2] == data[2], "Send and Receive");
                accepted.SendCode(7);
                Check(client.ReceiveCode() == 7, "SendCode and ReceiveCode: 7");
                Check(Thrown(() => client.Receive(back, 0, 8, 1)) is TimeoutException,
                    "Receive with nothing sent: TimeoutException after its limit");
                var argumentCases = new Tuple<string, string, Action>[] {
                    Tuple.Create<string, string, Action>("Receive of 9 into 8", "count",
                        () => client.Receive(new byte[8], 0, 9, 1)),
                    Tuple.Create<string, string, Action>("Receive of 0", "count",
                        () => client.Receive(new byte[8], 0, 0, 1)),
                    Tuple.Create<string, string, Action>("Send at offset -1", "offset",
                        () => client.Send(new byte[8], -1, 1, 1)),
                    Tuple.Create<string, string, Action>("SendAll of null", "buffer",
                        () => client.SendAll(null, 1)),
                    Tuple.Create<string, string, Action>("Receive with a limit of -1", "timeoutSeconds",
                        () => client.Receive(new byte[8], 0, 8, -1)),
                    Tuple.Create<string, string, Action>("Connect to a null host", "host",
                        () => Connection.Connect(null, port, 1)),
                    Tuple.Create<string, string, Action>("Connect to port 65536", "port",
                        () => Connection.Connect("127.0.0.1", 65536, 1)),
                    Tuple.Create<string, string, Action>("Listen on a host of 1024 characters", "host",
                        () => Listener.Listen(new string('a', 1024), 0)),
                };
                foreach (var refusal in argumentCases)
                    Check(Refused(refusal.Item3) == refusal.Item2, refusal.Item1 + " is refused (" + refusal.Item2 + ")");
                client.Dispose();
                Exception closed = Thrown(() => accepted.Receive(back, 0, 8, 5));
                Check(closed is OrbNetException && closed is IOException,
                    "Receive after the peer closed: OrbNetException, an IOException");
                client.Dispose();
                Check(Thrown(() => client.Send(data, 0, 1, 1)) is ObjectDisposedException &&
                    Thrown(() => client.ReceiveCode()) is ObjectDisposedException,
                    "Dispose twice, then use: ObjectDisposedException");
            }
            listener.Dispose();
            Check(Thrown(() => listener.Accept(0)) is ObjectDisposedException &&
                Thrown(() => { int p = listener.Port; }) is ObjectDisposedException,
                "a disposed Listener: ObjectDisposedException");
            Check(Thrown(() => Connection.Connect("127.0.0.1", port, 5)) is OrbNetException,
                "Connect to a port nobody listens on: OrbNetException");
        }
        using (DatagramEndpoint endpoint = DatagramEndpoint.Open("127.0.0.1", 0)) {
            int port = endpoint.Port;
            Check(port > 0, "DatagramEndpoint on port 0: the system chose " + port);
            byte[] buffer = new byte[16];
            IPEndPoint sender;
            Check(Thrown(() => endpoint.Receive(buffer, 0, 16, 0, out sender)) is TimeoutException,
                "Receive with none waiting: TimeoutException");
            DatagramEndpoint.Send("127.0.0.1", port, Encoding.ASCII.GetBytes("ping"));
            int length = endpoint.Receive(buffer, 1, 15, 5, out sender);
            Check(length == 4 && Text(buffer, 1, 4) == "ping" && sender.Address.Equals(IPAddress.Loopback) &&
                sender.Port > 0, "a datagram received with its sender " + sender);
            DatagramEndpoint.Send("127.0.0.1", port, Encoding.ASCII.GetBytes("too long"));
            Check(Thrown(() => endpoint.Receive(buffer, 0, 4, 5, out sender)) is OrbNetException,
                "a datagram longer than count: OrbNetException");
        }
        Finalisers();
    }

    [DllImport("libc")]
    static extern int fcntl(int descriptor, int command);

    [DllImport("libc")]
    static extern int close(int descriptor);

    static bool Open(int descriptor)
    {
        return fcntl(descriptor, 1) != -1;  // F_GETFD
    }

    // A Listener made on a thread of its own and dropped there, so that no
    // stack holds it: its socket and a weak reference to its handle.
    static int Dropped(out WeakReference handle)
    {
        int socket = -1;
        WeakReference weak = null;
        var thread = new Thread(() => {
            Listener listener = Listener.Listen("127.0.0.1", 0);
            var field = (SafeHandle)typeof(Listener).GetField("endpoint",
                System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Instance).GetValue(listener);
            var record = (OrbNetEndpoint)Marshal.PtrToStructure(field.DangerousGetHandle(), typeof(OrbNetEndpoint));
            socket = (int)record.socket;
            weak = new WeakReference(field);
        });
        thread.Start();
        thread.Join();
        handle = weak;
        return socket;
    }

    static bool Collected(WeakReference handle)
    {
        for (int i = 0; i < 20 && handle.IsAlive; ++i) {
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }
        GC.Collect();
        GC.WaitForPendingFinalizers();
        return !handle.IsAlive;
    }

    // The finaliser closes an endpoint while the library is started, and
    // leaks it after OrbNetDone, when its number may be another socket's.
    static void Finalisers()
    {
        WeakReference handle;
        int socket = Dropped(out handle);
        Check(Open(socket) && Collected(handle) && !Open(socket),
            "a Listener never disposed: its finaliser closes the socket while the library is started");
        socket = Dropped(out handle);
        Library.Stop();
        Check(Open(socket) && Collected(handle) && Open(socket),
            "after OrbNetDone the finaliser leaves the socket open");
        close(socket);
        Check(Thrown(() => Library.Stop()) is OrbNetException, "Library.Stop when stopped: OrbNetException");
    }

    static OrbNetAddr Record(string host, int port)
    {
        OrbNetAddr record = new OrbNetAddr();
        record.host = host;
        record.port = port;
        return record;
    }

    static OrbNetAddr Record(string host)
    {
        OrbNetAddr record = new OrbNetAddr();
        record.host = host;
        record.port = 1;
        return record;
    }

    static void Version(string version)
    {
        var assembly = typeof(OrbNet).Assembly;
        var informational = (System.Reflection.AssemblyInformationalVersionAttribute[])assembly.GetCustomAttributes(
            typeof(System.Reflection.AssemblyInformationalVersionAttribute), false);
        Check(assembly.GetName().Version.Equals(new System.Version(version + ".0")) && informational.Length == 1 &&
            informational[0].InformationalVersion == version, "the assembly's version is " + version + " (" +
            assembly.GetName().Version + ")");
    }

    static int Main(string[] arguments)
    {
        if (arguments.Length > 0)
            Version(arguments[0]);
        if (OrbNet.OrbNetInit() != 1) {
            Console.WriteLine("OrbNetInit failed");
            return 1;
        }
        byte[] buffer = new byte[16];
        // Every function that takes a record, with the name of that parameter.
        var calls = new Tuple<string, string, Action<OrbNetAddr>>[] {
            Tuple.Create<string, string, Action<OrbNetAddr>>("FillAddr", "record",
                r => OrbNet.FillAddr(ref r, null, 1)),
            Tuple.Create<string, string, Action<OrbNetAddr>>("OrbNetConnect", "address",
                r => OrbNet.OrbNetCloseConnection(OrbNet.OrbNetConnect(r, 1))),
            Tuple.Create<string, string, Action<OrbNetAddr>>("OrbNetServerStart", "address",
                r => OrbNet.OrbNetServerStop(OrbNet.OrbNetServerStart(r))),
            Tuple.Create<string, string, Action<OrbNetAddr>>("OrbNetServerDgStart", "address",
                r => OrbNet.OrbNetServerDgStop(OrbNet.OrbNetServerDgStart(r))),
            Tuple.Create<string, string, Action<OrbNetAddr>>("OrbNetDgRecv", "from",
                r => OrbNet.OrbNetDgRecv(OrbNet.ORBNET_INVALID, buffer, buffer.Length, ref r, 0)),
            Tuple.Create<string, string, Action<OrbNetAddr>>("OrbNetDgSend", "address",
                r => OrbNet.OrbNetDgSend(r, buffer, 0)),
        };
        // Hosts that do not fit, as the marshaller encodes them: on Linux
        // (UTF-8) "é" takes two bytes.
        bool utf8 = Environment.OSVersion.Platform == PlatformID.Unix;
        var overlong = new Tuple<string, string>[] {
            Tuple.Create("1024 characters", new string('a', 1024)),
            Tuple.Create("1109 characters", new string('a', 1109)),
        };
        foreach (var call in calls) {
            foreach (var host in overlong)
                Check(Refused(() => call.Item3(Record(host.Item2))) == call.Item2,
                    call.Item1 + " refuses a host of " + host.Item1 + " (" + call.Item2 + ")");
            if (utf8)
                Check(Refused(() => call.Item3(Record(new string('\u00e9', 512)))) == call.Item2,
                    call.Item1 + " refuses 512 characters of 1024 UTF-8 bytes");
        }

        // Hosts that fit are passed whole: the library reads them (FillAddr
        // with a null host leaves the record as it came, and it comes back
        // as it went), and nothing is refused.
        var fitting = new Tuple<string, string>[] {
            Tuple.Create("1023 characters", new string('a', 1023)),
            Tuple.Create(utf8 ? "1023 UTF-8 bytes" : "1023 characters",
                utf8 ? new string('\u00e9', 511) + "a" : new string('b', 1023)),
        };
        foreach (var host in fitting) {
            OrbNetAddr record = Record(host.Item2);
            Check(OrbNet.FillAddr(ref record, null, 2) == 0 && record.host == host.Item2 && record.port == 1,
                "FillAddr with a null host keeps a host of " + host.Item1);
            record = Record(host.Item2);
            Check(OrbNet.OrbNetDgRecv(OrbNet.ORBNET_INVALID, buffer, buffer.Length, ref record, 0) == -1 &&
                record.host == host.Item2, "OrbNetDgRecv leaves a host of " + host.Item1 + " whole");
        }
        OrbNetAddr filled = new OrbNetAddr();
        Check(OrbNet.FillAddr(ref filled, new string('a', 1024), 1) == 1,
            "the library refuses a host argument of 1024 characters (FillAddr)");
        Check(OrbNet.FillAddr(ref filled, new string('a', 1023), 1) == 0 && filled.host.Length == 1023,
            "and takes one of 1023");

        Buffers();
        OrbNet.OrbNetDone();
        Objects();
        if (failures > 0) {
            Console.WriteLine("{0} checks failed", failures);
            return 1;
        }
        Console.WriteLine("every check passed");
        return 0;
    }
}
