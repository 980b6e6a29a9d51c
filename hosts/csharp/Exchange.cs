// One whole exchange through orbnet from C#, on loopback: a listener and a
// client, the request sent with OrbNetSendBuffer, a return code answered
// and read, a datagram received with its sender, every endpoint released.
//
//   mono exchange.exe        (the library by its run-time name)
//
// The listening and datagram records keep port 0 as given, so the sample
// cannot learn a port the system chose: it takes fixed ports below the
// Linux ephemeral range (32768 and up), from a random start, moving on
// while one is taken.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;

static class Exchange
{
    const string Loopback = "127.0.0.1";
    const int Answer = 7;
    static readonly byte[] Request = Encoding.ASCII.GetBytes("GET status of job 42");
    static readonly byte[] Datagram = Encoding.ASCII.GetBytes("job 42 done");

    class Failed : Exception { }

    static void Step(bool ok, string what)
    {
        Console.WriteLine("{0,-52} {1}", what, ok ? "ok" : "FAILED");
        if (!ok)
            throw new Failed();
    }

    static bool Absent(IntPtr handle)
    {
        return handle == OrbNet.ORBNET_FAILED || handle == OrbNet.ORBNET_TIMED_OUT || handle == OrbNet.ORBNET_INVALID;
    }

    static OrbNetAddr Address(string host, int port)
    {
        OrbNetAddr record = new OrbNetAddr();
        if (OrbNet.FillAddr(ref record, host, port) != 0)
            Step(false, "fill the address " + host + ":" + port);
        return record;
    }

    // The handle from opener on the first port that is free, of 64.
    static IntPtr OpenOnFreePort(Func<OrbNetAddr, IntPtr> opener, out int port)
    {
        int first = new Random().Next(12000);
        for (int i = 0; i < 64; ++i) {
            port = 20000 + (first + i) % 12000;
            IntPtr handle = opener(Address(Loopback, port));
            if (!Absent(handle))
                return handle;
        }
        port = 0;
        return OrbNet.ORBNET_FAILED;
    }

    static bool Same(byte[] a, byte[] b, int length)
    {
        if (a.Length < length || b.Length < length)
            return false;
        for (int i = 0; i < length; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }

    static void StreamExchange(List<KeyValuePair<Action<IntPtr>, IntPtr>> opened)
    {
        int port;
        IntPtr server = OpenOnFreePort(OrbNet.OrbNetServerStart, out port);
        opened.Add(new KeyValuePair<Action<IntPtr>, IntPtr>(OrbNet.OrbNetServerStop, server));
        Step(!Absent(server), "server listens on 127.0.0.1:" + port);

        IntPtr client = OrbNet.OrbNetConnect(Address(Loopback, port), 5);
        opened.Add(new KeyValuePair<Action<IntPtr>, IntPtr>(OrbNet.OrbNetCloseConnection, client));
        Step(!Absent(client), "client connects within 5 seconds");
        OrbNetEndpoint record = (OrbNetEndpoint)Marshal.PtrToStructure(client, typeof(OrbNetEndpoint));
        Step(record.address.family == 2 && record.address.port == (ushort)System.Net.IPAddress.HostToNetworkOrder((short)port) &&
            record.socket != OrbNet.ORBNET_NO_SOCKET, "client's record holds the port and a socket");

        IntPtr accepted = OrbNet.OrbNetServerWaitForConnection(server, 5);
        opened.Add(new KeyValuePair<Action<IntPtr>, IntPtr>(OrbNet.OrbNetCloseConnection, accepted));
        Step(!Absent(accepted), "server accepts the connection");
        StringBuilder peer = new StringBuilder(16);
        Step(OrbNet.OrbNetGetConnectedHostName(accepted, peer) == 1 && peer.ToString() == Loopback,
            "the peer is " + peer);

        Step(OrbNet.OrbNetSendBuffer(client, Request, (uint)Request.Length, 5) == Request.Length,
            "client sends its request (" + Request.Length + " bytes)");
        byte[] received = new byte[Request.Length];
        Step(OrbNet.OrbNetRecvBuffer(accepted, received, (uint)received.Length, 5) == Request.Length &&
            Same(received, Request, Request.Length), "server reads the whole request");
        Step(OrbNet.OrbNetSendRetCode(accepted, Answer) == 40, "server answers with return code " + Answer);
        int code = OrbNet.OrbNetRecvRetCode(client);
        Step(code == Answer, "client reads the return code: " + code);
    }

    static void DatagramExchange(List<KeyValuePair<Action<IntPtr>, IntPtr>> opened)
    {
        int port;
        IntPtr receiver = OpenOnFreePort(OrbNet.OrbNetServerDgStart, out port);
        opened.Add(new KeyValuePair<Action<IntPtr>, IntPtr>(OrbNet.OrbNetServerDgStop, receiver));
        Step(!Absent(receiver), "datagram endpoint on 127.0.0.1:" + port);
        Step(OrbNet.OrbNetDgSend(Address(Loopback, port), Datagram, Datagram.Length) == Datagram.Length,
            "a datagram is sent to it (" + Datagram.Length + " bytes)");
        byte[] received = new byte[64];
        OrbNetAddr sender = new OrbNetAddr();
        int length = OrbNet.OrbNetDgRecv(receiver, received, received.Length, ref sender, 5);
        Step(length == Datagram.Length && Same(received, Datagram, length), "it is received within 5 seconds");
        Step(sender.host == Loopback && sender.port > 0 && sender.port < 65536,
            "its sender is " + sender.host + ":" + sender.port);
    }

    static int Main()
    {
        int started;
        try {
            started = OrbNet.OrbNetInit();
        } catch (DllNotFoundException) {
            // One line that says which file was looked for and how to point at
            // it. Mono looks beside the assembly that holds the declarations
            // (OrbNet.dll as the tests build it, OrbNet.Interop.dll in the
            // NuGet package) for liborbnet.so; its dllmap, in a config file
            // named after that assembly, names liborbnet.so.0 instead.
            string declarations = System.IO.Path.GetFileName(typeof(OrbNet).Assembly.Location);
            Console.Error.WriteLine(Environment.OSVersion.Platform == PlatformID.Unix
                ? String.Format("exchange: cannot load the orbnet library: put liborbnet.so beside {0}, or " +
                    "{0}.config (the dllmap) beside it and liborbnet.so.0's directory in LD_LIBRARY_PATH", declarations)
                : "exchange: cannot load orbnet.dll: put it beside the program, or its directory in PATH");
            return 1;
        }
        Step(started == 1, "start the socket layer");
        var opened = new List<KeyValuePair<Action<IntPtr>, IntPtr>>();
        bool failed = false;
        try {
            StreamExchange(opened);
            DatagramExchange(opened);
        } catch (Failed) {
            failed = true;
        } finally {
            // The release operations ignore absent handles.
            for (int i = opened.Count - 1; i >= 0; --i)
                opened[i].Key(opened[i].Value);
            Console.WriteLine("every endpoint released");
        }
        bool done = OrbNet.OrbNetDone() == 0;
        Console.WriteLine("{0,-52} {1}", "stop the socket layer", done ? "ok" : "FAILED");
        if (failed || !done)
            return 1;
        Console.WriteLine("exchange complete");
        return 0;
    }
}
