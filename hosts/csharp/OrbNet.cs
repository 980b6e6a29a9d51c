// orbnet for C# hosts: the exports of include/orbnet.h as P/Invoke
// declarations, for .NET and mono, on Windows (orbnet.dll, the 32-bit or
// the 64-bit one as the process is) and Linux (liborbnet.so.0).
//
// The header is the contract; this file only says it in C#. Names are the
// exports' own and the records' fields and parameters are the header's, so
// the header's comments document them. Every export uses the C calling
// convention. Text goes in as string; a buffer the library writes text
// into is a StringBuilder with the capacity the header asks for; data
// buffers are byte arrays (whole, or from an offset) or IntPtr.
//
// The library is not told a buffer's size, so the declarations compare the
// size passed with the array passed before the call and throw
// ArgumentOutOfRangeException for one that would take the library past the
// array's end, and ArgumentException for a StringBuilder smaller than the
// header asks for. An IntPtr is the caller's to size, as in C. A null
// array, a size of 0 or a negative one reach the library and get its result.
// The object layer over these declarations is OrbNetSockets.cs.
//
// A record's host is copied into its 1024 bytes by the marshaller, which
// cuts a text that does not fit without a word, so the library would never
// see it to refuse it: every function here that takes an OrbNetAddr throws
// ArgumentException instead, before the call, for a host of 1024 bytes or
// more as the marshaller encodes it (CharSet.Ansi: UTF-8 on mono and on
// .NET off Windows, the ANSI code page on Windows).
//
// Linux: the library's run-time name is liborbnet.so.0 (liborbnet.so is
// only the development link). Mono finds it through a dllmap in the config
// file beside the assembly that holds this file, named after that assembly
// (OrbNet.dll.config for OrbNet.dll), or finds liborbnet.so (the NuGet
// package's copy) beside that assembly without one; .NET through the
// resolver below.
using System;
using System.Runtime.InteropServices;
using System.Text;

/// <summary>An address record (1028 bytes): host text of at most 1023 bytes and a port.</summary>
[StructLayout(LayoutKind.Sequential, CharSet = CharSet.Ansi)]
public struct OrbNetAddr
{
    /// <summary>The host text; 1024 bytes or more as the marshaller encodes it are refused before a call.</summary>
    [MarshalAs(UnmanagedType.ByValTStr, SizeConst = 1024)]
    public string host;
    /// <summary>The port; the library takes its low 16 bits.</summary>
    public int port;
}

/// <summary>An IPv4 socket address (16 bytes), as constr_name builds it.</summary>
[StructLayout(LayoutKind.Sequential)]
public struct OrbNetSockAddr
{
    /// <summary>The address family, 2.</summary>
    public ushort family;
    /// <summary>The port, in network byte order.</summary>
    public ushort port;
    /// <summary>The IPv4 address, in network byte order.</summary>
    public uint addr;
    /// <summary>8 reserved bytes.</summary>
    [MarshalAs(UnmanagedType.ByValArray, SizeConst = 8)]
    public byte[] zero;
}

/// <summary>The record behind a handle: Marshal.PtrToStructure(handle, typeof(OrbNetEndpoint)).</summary>
[StructLayout(LayoutKind.Sequential)]
public struct OrbNetEndpoint
{
    /// <summary>The address the opening operation gives (remote, peer or local).</summary>
    public OrbNetSockAddr address;
    /// <summary>The socket, or ORBNET_NO_SOCKET.</summary>
    public uint socket;
}

/// <summary>The 25 exports of orbnet.h as P/Invoke declarations; include/orbnet.h documents each.</summary>
public static class OrbNet
{
    /// <summary>The DllImport name: orbnet.dll on Windows, liborbnet.so.0 on Linux.</summary>
    public const string Library = "orbnet";

    // Handles (OrbNetHandle) are IntPtr.
    /// <summary>The handle of a failed opening (0).</summary>
    public static readonly IntPtr ORBNET_FAILED = IntPtr.Zero;
    /// <summary>The handle of an opening whose time limit passed (-1).</summary>
    public static readonly IntPtr ORBNET_TIMED_OUT = new IntPtr(-1);
    /// <summary>A handle no endpoint has (-2).</summary>
    public static readonly IntPtr ORBNET_INVALID = new IntPtr(-2);
    /// <summary>The socket field of a record without a socket.</summary>
    public const uint ORBNET_NO_SOCKET = 0xFFFFFFFF;

    /// <summary>The host field's size: a host fits with at most 1023 bytes and its NUL.</summary>
    public const int HostSize = 1024;

    internal static void CheckHost(OrbNetAddr record, string parameter)
    {
        if (record.host == null)
            return;  // marshalled as empty text
        // The bytes the marshaller makes of it, up to their first NUL, as
        // the library reads them.
        IntPtr text = Marshal.StringToHGlobalAnsi(record.host);
        int length = 0;
        try {
            while (length < HostSize && Marshal.ReadByte(text, length) != 0)
                ++length;
        } finally {
            Marshal.FreeHGlobal(text);
        }
        if (length >= HostSize)
            throw new ArgumentException(String.Format(
                "the host text ({0} characters) needs {1} bytes or more; the record holds at most {2} and the NUL",
                record.host.Length, HostSize, HostSize - 1), parameter);
    }

    // A dotted address and its NUL: what OrbNetGetConnectedHostName writes at most.
    const int DottedSize = 16;

    // The bytes the marshaller makes of text (CharSet.Ansi), without the NUL.
    static int AnsiLength(string text)
    {
        IntPtr bytes = Marshal.StringToHGlobalAnsi(text);
        int length = 0;
        try {
            while (Marshal.ReadByte(bytes, length) != 0)
                ++length;
        } finally {
            Marshal.FreeHGlobal(bytes);
        }
        return length;
    }

    // Refuses a size that would take the library past the end of the array,
    // or an offset outside it, before the call. Only that: a null array
    // (at offset 0), a size of 0 or a negative one reach the library, which
    // gives its own result. The size is compared as the parameter has it
    // (an unsigned size that came from a negative int is huge).
    static void CheckRange(byte[] array, int offset, long size, string arrayName, string sizeName)
    {
        int length = array == null ? 0 : array.Length;
        if (offset < 0 || offset > length)
            throw new ArgumentOutOfRangeException("offset", offset, String.Format(
                "offset {0} is outside {1} ({2} bytes): pass 0 to {2}", offset, arrayName, length));
        if (array != null && size > length - offset)
            throw new ArgumentOutOfRangeException(sizeName, size, String.Format(
                "{0} {1} is more than the {2} bytes of {3}{4}: pass at most {2}", sizeName, size, length - offset,
                arrayName, offset == 0 ? "" : " from offset " + offset));
    }

    // call with the address of array[offset], the array pinned meanwhile;
    // IntPtr.Zero for a null array.
    static int Pinned(byte[] array, int offset, Func<IntPtr, int> call)
    {
        if (array == null)
            return call(IntPtr.Zero);
        GCHandle pin = GCHandle.Alloc(array, GCHandleType.Pinned);
        try {
            return call(new IntPtr(pin.AddrOfPinnedObject().ToInt64() + offset));
        } finally {
            pin.Free();
        }
    }

    static OrbNet()
    {
        LoadForBitness();
#if NETCOREAPP3_0_OR_GREATER
        // .NET would look for liborbnet.so, which only the development files
        // hold, and for libc.so (the object layer's getsockname), which is
        // a linker script there.
        NativeLibrary.SetDllImportResolver(typeof(OrbNet).Assembly, (name, assembly, path) =>
        {
            IntPtr loaded;
            string file = name == Library ? "liborbnet.so.0" : name == "libc" ? "libc.so.6" : null;
            return file != null && !RuntimeInformation.IsOSPlatform(OSPlatform.Windows) &&
                NativeLibrary.TryLoad(file, assembly, path, out loaded) ? loaded : IntPtr.Zero;
        });
#endif
    }

    // An AnyCPU program on Windows may carry both DLLs below its folder, in
    // x86\ and x64\ (the NuGet package's build targets put them there for
    // .NET Framework): the one of the process's bitness is loaded here,
    // before the first call, and the DllImport name then finds it loaded.
    // Without those folders nothing happens and Windows searches as usual.
    static void LoadForBitness()
    {
        if (Environment.OSVersion.Platform != PlatformID.Win32NT)
            return;
        string file = System.IO.Path.Combine(AppDomain.CurrentDomain.BaseDirectory,
            IntPtr.Size == 8 ? "x64" : "x86", "orbnet.dll");
        if (System.IO.File.Exists(file))
            Kernel32.LoadLibraryW(file);
    }

    static class Kernel32
    {
        [DllImport("kernel32", CharSet = CharSet.Unicode, SetLastError = true)]
        public static extern IntPtr LoadLibraryW(string path);
    }

    // The library's starts as made through these declarations: the object
    // layer (OrbNetSockets) lets a finaliser release an endpoint only in the
    // start it was opened in (after the last OrbNetDone, Windows has closed
    // every socket and may have given the numbers out again).
    static readonly object starts = new object();
    static int started;
    static long generation;

    // The current start's number while the library is started, else 0.
    internal static long Generation
    {
        get {
            lock (starts)
                return started > 0 ? generation : 0;
        }
    }

    [DllImport(Library, EntryPoint = "OrbNetInit", CallingConvention = CallingConvention.Cdecl)]
    static extern int OrbNetInitCall();

    /// <summary>Starts the socket layer: 1 on success, else 0.</summary>
    public static int OrbNetInit()
    {
        lock (starts) {
            int result = OrbNetInitCall();
            if (result == 1 && started++ == 0)
                ++generation;
            return result;
        }
    }

    [DllImport(Library, EntryPoint = "OrbNetDone", CallingConvention = CallingConvention.Cdecl)]
    static extern int OrbNetDoneCall();

    /// <summary>Stops it once: 0 on success, -1 when not started.</summary>
    public static int OrbNetDone()
    {
        lock (starts) {
            int result = OrbNetDoneCall();
            if (result == 0 && started > 0)
                --started;
            return result;
        }
    }

    /// <summary>A placeholder: returns 0.</summary>
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int OrbNetReadToFile();

    /// <summary>A placeholder: returns 0.</summary>
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int OrbNetSendFile();

    [DllImport(Library, EntryPoint = "FillAddr", CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Ansi)]
    static extern int FillAddrRecord(ref OrbNetAddr record, string host, int port);

    /// <summary>Fills record with host and port: 0, or 1 for a host the record cannot hold.</summary>
    public static int FillAddr(ref OrbNetAddr record, string host, int port)
    {
        CheckHost(record, "record");
        return FillAddrRecord(ref record, host, port);
    }

    /// <summary>Builds an IPv4 socket address from host and port: 1 when found, else 0.</summary>
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl, CharSet = CharSet.Ansi)]
    public static extern int constr_name(ref OrbNetSockAddr @out, string host, int port);

    [DllImport(Library, EntryPoint = "OrbNetGetFullHostName", CallingConvention = CallingConvention.Cdecl,
        CharSet = CharSet.Ansi)]
    static extern int OrbNetGetFullHostNameCall(string host, StringBuilder @out);

    // out: a capacity shorter than host and its NUL (as the marshaller
    // encodes host) is refused. The official name may be longer than host,
    // and its length is not known before the call: 1025 suffices for any
    // host of at most 1024 characters.
    /// <summary>Writes host's official name into out: 1, else 0. A capacity below host's bytes and the NUL is refused (ArgumentException, ParamName "out"); the name's length is not known before the call, 1025 holds any.</summary>
    public static int OrbNetGetFullHostName(string host, StringBuilder @out)
    {
        if (host != null && @out != null) {
            int needed = AnsiLength(host) + 1;
            if (@out.Capacity < needed)
                throw new ArgumentException(String.Format(
                    "out has a capacity of {0}, less than host ({1} bytes) and its NUL: pass a StringBuilder of capacity {2} or more (1025 holds any name)",
                    @out.Capacity, needed - 1, needed), "out");
        }
        return OrbNetGetFullHostNameCall(host, @out);
    }

    // The text belongs to the library: read it with Marshal.PtrToStringAnsi
    // at once, never release it (a string result would be released).
    /// <summary>The name of an IPv4 address: the library's text, to read with Marshal.PtrToStringAnsi at once and never release.</summary>
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern IntPtr OrbNetIP2Name(uint address);

    [DllImport(Library, EntryPoint = "OrbNetGetConnectedHostName", CallingConvention = CallingConvention.Cdecl,
        CharSet = CharSet.Ansi)]
    static extern int OrbNetGetConnectedHostNameCall(IntPtr handle, StringBuilder @out);

    // out: a capacity of at least 16 (a dotted address and its NUL); a
    // smaller one is refused.
    /// <summary>Writes the record's address as dotted text into out: 1, else 0. A capacity below 16 is refused (ArgumentException, ParamName "out").</summary>
    public static int OrbNetGetConnectedHostName(IntPtr handle, StringBuilder @out)
    {
        if (@out != null && @out.Capacity < DottedSize)
            throw new ArgumentException(String.Format(
                "out has a capacity of {0}: pass a StringBuilder of capacity {1} or more", @out.Capacity, DottedSize),
                "out");
        return OrbNetGetConnectedHostNameCall(handle, @out);
    }

    /// <summary>Stores the record's IPv4 address in network byte order: 1, else 0.</summary>
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int OrbNetGetConnectedHostIP(IntPtr handle, out uint @out);

    [DllImport(Library, EntryPoint = "OrbNetConnect", CallingConvention = CallingConvention.Cdecl)]
    static extern IntPtr OrbNetConnectRecord(OrbNetAddr address, int timeout_seconds);

    /// <summary>Opens a TCP connection: the handle, ORBNET_TIMED_OUT or ORBNET_FAILED.</summary>
    public static IntPtr OrbNetConnect(OrbNetAddr address, int timeout_seconds)
    {
        CheckHost(address, "address");
        return OrbNetConnectRecord(address, timeout_seconds);
    }

    [DllImport(Library, EntryPoint = "OrbNetServerStart", CallingConvention = CallingConvention.Cdecl)]
    static extern IntPtr OrbNetServerStartRecord(OrbNetAddr address);

    /// <summary>Opens a listening endpoint: the handle or ORBNET_FAILED.</summary>
    public static IntPtr OrbNetServerStart(OrbNetAddr address)
    {
        CheckHost(address, "address");
        return OrbNetServerStartRecord(address);
    }

    /// <summary>Accepts one connection: the handle, ORBNET_TIMED_OUT or ORBNET_FAILED.</summary>
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern IntPtr OrbNetServerWaitForConnection(IntPtr server, int timeout_seconds);

    /// <summary>Closes a listening (or stream) endpoint and releases its record.</summary>
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern void OrbNetServerStop(IntPtr handle);

    /// <summary>Shuts a connection down, closes it and releases its record.</summary>
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern void OrbNetCloseConnection(IntPtr handle);

    // The transfers: each takes a byte[] with a size (which may not pass the
    // array's end), a byte[] with an offset and a size (which may not leave
    // it), or an IntPtr, whose memory the caller sizes as in C.
    [DllImport(Library, EntryPoint = "OrbNetRecv", CallingConvention = CallingConvention.Cdecl)]
    static extern int OrbNetRecvCall(IntPtr handle, IntPtr buffer, int size, int timeout_seconds);

    /// <summary>One receive of up to size bytes: 1 to size, or -1/-2. A size past the end of buffer is refused before the call (ArgumentOutOfRangeException, ParamName "size"); a null buffer, a size of 0 or a negative one reach the library.</summary>
    public static int OrbNetRecv(IntPtr handle, byte[] buffer, int size, int timeout_seconds)
    {
        return OrbNetRecv(handle, buffer, 0, size, timeout_seconds);
    }

    /// <summary>One receive of up to size bytes: 1 to size, or -1/-2. From buffer[offset]: an offset outside buffer (ArgumentOutOfRangeException, ParamName "offset") or a size past its end (ParamName "size") is refused before the call; a null buffer (offset 0), a size of 0 or a negative one reach the library.</summary>
    public static int OrbNetRecv(IntPtr handle, byte[] buffer, int offset, int size, int timeout_seconds)
    {
        CheckRange(buffer, offset, size, "buffer", "size");
        return Pinned(buffer, offset, at => OrbNetRecvCall(handle, at, size, timeout_seconds));
    }

    /// <summary>One receive of up to size bytes: 1 to size, or -1/-2. The memory at buffer is the caller's to size, as in C.</summary>
    public static int OrbNetRecv(IntPtr handle, IntPtr buffer, int size, int timeout_seconds)
    {
        return OrbNetRecvCall(handle, buffer, size, timeout_seconds);
    }

    [DllImport(Library, EntryPoint = "OrbNetRecvBuffer", CallingConvention = CallingConvention.Cdecl)]
    static extern int OrbNetRecvBufferCall(IntPtr handle, IntPtr buffer, uint size, int timeout_seconds);

    /// <summary>Receives exactly size bytes: size, or -1/-2. A size past the end of buffer is refused before the call (ArgumentOutOfRangeException, ParamName "size"); a null buffer, a size of 0 or a negative one reach the library.</summary>
    public static int OrbNetRecvBuffer(IntPtr handle, byte[] buffer, uint size, int timeout_seconds)
    {
        return OrbNetRecvBuffer(handle, buffer, 0, size, timeout_seconds);
    }

    /// <summary>Receives exactly size bytes: size, or -1/-2. From buffer[offset]: an offset outside buffer (ArgumentOutOfRangeException, ParamName "offset") or a size past its end (ParamName "size") is refused before the call; a null buffer (offset 0), a size of 0 or a negative one reach the library.</summary>
    public static int OrbNetRecvBuffer(IntPtr handle, byte[] buffer, int offset, uint size, int timeout_seconds)
    {
        CheckRange(buffer, offset, size, "buffer", "size");
        return Pinned(buffer, offset, at => OrbNetRecvBufferCall(handle, at, size, timeout_seconds));
    }

    /// <summary>Receives exactly size bytes: size, or -1/-2. The memory at buffer is the caller's to size, as in C.</summary>
    public static int OrbNetRecvBuffer(IntPtr handle, IntPtr buffer, uint size, int timeout_seconds)
    {
        return OrbNetRecvBufferCall(handle, buffer, size, timeout_seconds);
    }

    [DllImport(Library, EntryPoint = "OrbNetSend", CallingConvention = CallingConvention.Cdecl)]
    static extern int OrbNetSendCall(IntPtr handle, IntPtr data, uint length, int timeout_seconds);

    /// <summary>One send of up to length bytes: the count sent, or -1/-2. A length past the end of data is refused before the call (ArgumentOutOfRangeException, ParamName "length"); a null data, a length of 0 or a negative one reach the library.</summary>
    public static int OrbNetSend(IntPtr handle, byte[] data, uint length, int timeout_seconds)
    {
        return OrbNetSend(handle, data, 0, length, timeout_seconds);
    }

    /// <summary>One send of up to length bytes: the count sent, or -1/-2. From data[offset]: an offset outside data (ArgumentOutOfRangeException, ParamName "offset") or a length past its end (ParamName "length") is refused before the call; a null data (offset 0), a length of 0 or a negative one reach the library.</summary>
    public static int OrbNetSend(IntPtr handle, byte[] data, int offset, uint length, int timeout_seconds)
    {
        CheckRange(data, offset, length, "data", "length");
        return Pinned(data, offset, at => OrbNetSendCall(handle, at, length, timeout_seconds));
    }

    /// <summary>One send of up to length bytes: the count sent, or -1/-2. The memory at data is the caller's to size, as in C.</summary>
    public static int OrbNetSend(IntPtr handle, IntPtr data, uint length, int timeout_seconds)
    {
        return OrbNetSendCall(handle, data, length, timeout_seconds);
    }

    [DllImport(Library, EntryPoint = "OrbNetSendBuffer", CallingConvention = CallingConvention.Cdecl)]
    static extern int OrbNetSendBufferCall(IntPtr handle, IntPtr data, uint length, int timeout_seconds);

    /// <summary>Sends all length bytes: length, or -1/-2. A length past the end of data is refused before the call (ArgumentOutOfRangeException, ParamName "length"); a null data, a length of 0 or a negative one reach the library.</summary>
    public static int OrbNetSendBuffer(IntPtr handle, byte[] data, uint length, int timeout_seconds)
    {
        return OrbNetSendBuffer(handle, data, 0, length, timeout_seconds);
    }

    /// <summary>Sends all length bytes: length, or -1/-2. From data[offset]: an offset outside data (ArgumentOutOfRangeException, ParamName "offset") or a length past its end (ParamName "length") is refused before the call; a null data (offset 0), a length of 0 or a negative one reach the library.</summary>
    public static int OrbNetSendBuffer(IntPtr handle, byte[] data, int offset, uint length, int timeout_seconds)
    {
        CheckRange(data, offset, length, "data", "length");
        return Pinned(data, offset, at => OrbNetSendBufferCall(handle, at, length, timeout_seconds));
    }

    /// <summary>Sends all length bytes: length, or -1/-2. The memory at data is the caller's to size, as in C.</summary>
    public static int OrbNetSendBuffer(IntPtr handle, IntPtr data, uint length, int timeout_seconds)
    {
        return OrbNetSendBufferCall(handle, data, length, timeout_seconds);
    }

    /// <summary>Sends a return code: 40, or -1/-2.</summary>
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int OrbNetSendRetCode(IntPtr handle, int code);

    /// <summary>Reads a return code: the code, or -1.</summary>
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern int OrbNetRecvRetCode(IntPtr handle);

    [DllImport(Library, EntryPoint = "OrbNetServerDgStart", CallingConvention = CallingConvention.Cdecl)]
    static extern IntPtr OrbNetServerDgStartRecord(OrbNetAddr address);

    /// <summary>Opens a datagram endpoint: the handle or ORBNET_FAILED.</summary>
    public static IntPtr OrbNetServerDgStart(OrbNetAddr address)
    {
        CheckHost(address, "address");
        return OrbNetServerDgStartRecord(address);
    }

    [DllImport(Library, EntryPoint = "OrbNetDgRecv", CallingConvention = CallingConvention.Cdecl)]
    static extern int OrbNetDgRecvCall(IntPtr handle, IntPtr buffer, int size, ref OrbNetAddr from,
        int timeout_seconds);

    /// <summary>Receives one datagram of up to size bytes with its sender: its length, -2 or -1. A size past the end of buffer is refused before the call (ArgumentOutOfRangeException, ParamName "size"); a null buffer, a size of 0 or a negative one reach the library.</summary>
    public static int OrbNetDgRecv(IntPtr handle, byte[] buffer, int size, ref OrbNetAddr from, int timeout_seconds)
    {
        return OrbNetDgRecv(handle, buffer, 0, size, ref from, timeout_seconds);
    }

    /// <summary>Receives one datagram of up to size bytes with its sender: its length, -2 or -1. From buffer[offset]: an offset outside buffer (ArgumentOutOfRangeException, ParamName "offset") or a size past its end (ParamName "size") is refused before the call; a null buffer (offset 0), a size of 0 or a negative one reach the library.</summary>
    public static int OrbNetDgRecv(IntPtr handle, byte[] buffer, int offset, int size, ref OrbNetAddr from,
        int timeout_seconds)
    {
        CheckHost(from, "from");
        CheckRange(buffer, offset, size, "buffer", "size");
        OrbNetAddr sender = from;
        int result = Pinned(buffer, offset, at => OrbNetDgRecvCall(handle, at, size, ref sender, timeout_seconds));
        from = sender;
        return result;
    }

    /// <summary>Receives one datagram of up to size bytes with its sender: its length, -2 or -1. The memory at buffer is the caller's to size, as in C.</summary>
    public static int OrbNetDgRecv(IntPtr handle, IntPtr buffer, int size, ref OrbNetAddr from, int timeout_seconds)
    {
        CheckHost(from, "from");
        return OrbNetDgRecvCall(handle, buffer, size, ref from, timeout_seconds);
    }

    [DllImport(Library, EntryPoint = "OrbNetDgSend", CallingConvention = CallingConvention.Cdecl)]
    static extern int OrbNetDgSendCall(OrbNetAddr address, IntPtr data, int length);

    /// <summary>Sends length bytes as one datagram: the count sent, or -1. A length past the end of data is refused before the call (ArgumentOutOfRangeException, ParamName "length"); a null data, a length of 0 or a negative one reach the library.</summary>
    public static int OrbNetDgSend(OrbNetAddr address, byte[] data, int length)
    {
        return OrbNetDgSend(address, data, 0, length);
    }

    /// <summary>Sends length bytes as one datagram: the count sent, or -1. From data[offset]: an offset outside data (ArgumentOutOfRangeException, ParamName "offset") or a length past its end (ParamName "length") is refused before the call; a null data (offset 0), a length of 0 or a negative one reach the library.</summary>
    public static int OrbNetDgSend(OrbNetAddr address, byte[] data, int offset, int length)
    {
        CheckHost(address, "address");
        CheckRange(data, offset, length, "data", "length");
        return Pinned(data, offset, at => OrbNetDgSendCall(address, at, length));
    }

    /// <summary>Sends length bytes as one datagram: the count sent, or -1. The memory at data is the caller's to size, as in C.</summary>
    public static int OrbNetDgSend(OrbNetAddr address, IntPtr data, int length)
    {
        CheckHost(address, "address");
        return OrbNetDgSendCall(address, data, length);
    }

    /// <summary>Closes a datagram endpoint and releases its record.</summary>
    [DllImport(Library, CallingConvention = CallingConvention.Cdecl)]
    public static extern void OrbNetServerDgStop(IntPtr handle);
}
