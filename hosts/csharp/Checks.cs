// What the C# declarations refuse, against the library: every function
// that takes an OrbNetAddr throws ArgumentException, naming the parameter,
// for a host that does not fit the record (1024 bytes or more as the
// marshaller encodes it), before the call; a host that fits passes whole.
// Exits with 1 when a check fails.
//
//   mono checks.exe        (the library by its run-time name)
using System;
using System.Text;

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

    static OrbNetAddr Record(string host)
    {
        OrbNetAddr record = new OrbNetAddr();
        record.host = host;
        record.port = 1;
        return record;
    }

    static int Main()
    {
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

        OrbNet.OrbNetDone();
        if (failures > 0) {
            Console.WriteLine("{0} checks failed", failures);
            return 1;
        }
        Console.WriteLine("every check passed");
        return 0;
    }
}
