// orbnet for C# hosts, the object layer: connections, listeners and
// datagram endpoints as disposable objects over the exports that OrbNet.cs
// declares, with the library's results turned into exceptions. It lives in
// the same assembly as the declarations and in a namespace of its own.
using System;
using System.IO;
using System.Net;
using System.Runtime.InteropServices;
using System.Text;

namespace OrbNetSockets
{
    /// <summary>Starts and stops the socket layer for the objects of this namespace.</summary>
    /// <remarks>Every opening needs a started library: call <see cref="Start"/> first and
    /// <see cref="Stop"/> once per <see cref="Start"/>, after every object is disposed.</remarks>
    public static class Library
    {
        /// <summary>Starts the socket layer (<c>OrbNetInit</c>).</summary>
        /// <exception cref="OrbNetException">The library could not start it.</exception>
        public static void Start()
        {
            if (OrbNet.OrbNetInit() != 1)
                throw new OrbNetException("OrbNetInit could not start the socket layer");
        }

        /// <summary>Stops the socket layer once (<c>OrbNetDone</c>).</summary>
        /// <remarks>An endpoint that is still open afterwards is released by its
        /// <c>Dispose</c> only; its finaliser leaks it (see <see cref="Connection"/>).</remarks>
        /// <exception cref="OrbNetException">It was not started, or is stopped as often as started.</exception>
        public static void Stop()
        {
            if (OrbNet.OrbNetDone() != 0)
                throw new OrbNetException("OrbNetDone: the socket layer is not started");
        }
    }

    /// <summary>A failure the library reports as -1 (or a handle of 0): a refused or
    /// unreachable peer, a peer that closed, a port in use, a host that does not resolve.</summary>
    /// <remarks>The library gives no reason: the message names the operation.</remarks>
    [Serializable]
    public class OrbNetException : IOException
    {
        /// <summary>A failure described by <paramref name="message"/>.</summary>
        /// <param name="message">What failed.</param>
        public OrbNetException(string message) : base(message) { }
    }

    // An endpoint record: released once, by Dispose, or by the finaliser
    // only in the start of the library it was opened in.
    abstract class EndpointHandle : SafeHandle
    {
        long generation;
        bool finalising;

        protected EndpointHandle() : base(IntPtr.Zero, true) { }

        public override bool IsInvalid
        {
            get {
                return handle == OrbNet.ORBNET_FAILED || handle == OrbNet.ORBNET_TIMED_OUT ||
                    handle == OrbNet.ORBNET_INVALID;
            }
        }

        // Takes the result of an opening operation: the endpoint, or the
        // exception for ORBNET_TIMED_OUT and a failure.
        public void Open(IntPtr opened, string operation)
        {
            if (opened == OrbNet.ORBNET_TIMED_OUT)
                throw new TimeoutException(operation + ": the time limit passed");
            if (opened == OrbNet.ORBNET_FAILED || opened == OrbNet.ORBNET_INVALID)
                throw new OrbNetException(operation + " failed");
            generation = OrbNet.Generation;
            SetHandle(opened);
        }

        protected override void Dispose(bool disposing)
        {
            finalising = !disposing;
            base.Dispose(disposing);
        }

        protected override bool ReleaseHandle()
        {
            // After the library's last stop the socket number may be another
            // socket's by now: the finaliser leaves it alone.
            if (finalising && (generation == 0 || OrbNet.Generation != generation))
                return true;
            Release(handle);
            return true;
        }

        protected abstract void Release(IntPtr endpoint);

        // call with the endpoint, which Dispose does not release meanwhile.
        public int With(string type, Func<IntPtr, int> call)
        {
            bool added = false;
            try {
                DangerousAddRef(ref added);
            } catch (ObjectDisposedException) {
                throw new ObjectDisposedException(type);
            }
            try {
                return call(handle);
            } finally {
                if (added)
                    DangerousRelease();
            }
        }

        // The local port of the endpoint's socket, which the record does not
        // hold when port 0 was asked for.
        public int LocalPort(string type)
        {
            return With(type, endpoint => {
                var record = (OrbNetEndpoint)Marshal.PtrToStructure(endpoint, typeof(OrbNetEndpoint));
                byte[] address = new byte[16];
                int size = address.Length;
                int result = Environment.OSVersion.Platform == PlatformID.Win32NT
                    ? Sockets.getsockname(new IntPtr(record.socket), address, ref size)
                    : Sockets.PosixGetsockname((int)record.socket, address, ref size);
                if (result != 0)
                    throw new OrbNetException("the socket's local address could not be read");
                return (address[2] << 8) | address[3];  // sin_port, in network byte order
            });
        }

        static class Sockets
        {
            [DllImport("ws2_32", CallingConvention = CallingConvention.Winapi)]
            public static extern int getsockname(IntPtr socket, [Out] byte[] address, ref int size);

            [DllImport("libc", EntryPoint = "getsockname", CallingConvention = CallingConvention.Cdecl)]
            public static extern int PosixGetsockname(int socket, [Out] byte[] address, ref int size);
        }
    }

    sealed class ConnectionHandle : EndpointHandle
    {
        protected override void Release(IntPtr endpoint) { OrbNet.OrbNetCloseConnection(endpoint); }
    }

    sealed class ListenerHandle : EndpointHandle
    {
        protected override void Release(IntPtr endpoint) { OrbNet.OrbNetServerStop(endpoint); }
    }

    sealed class DatagramHandle : EndpointHandle
    {
        protected override void Release(IntPtr endpoint) { OrbNet.OrbNetServerDgStop(endpoint); }
    }

    // The objects' argument checks and results.
    static class Calls
    {
        public static OrbNetAddr Address(string host, int port)
        {
            if (host == null)
                throw new ArgumentNullException("host", "host is null: pass a name or a dotted address");
            if (port < 0 || port > 65535)
                throw new ArgumentOutOfRangeException("port", port, String.Format(
                    "port {0} is not a port: pass 0 to 65535", port));
            OrbNetAddr record = new OrbNetAddr();
            record.host = host;
            record.port = port;
            OrbNet.CheckHost(record, "host");
            return record;
        }

        public static void Range(byte[] buffer, int offset, int count, int least)
        {
            if (buffer == null)
                throw new ArgumentNullException("buffer", "buffer is null: pass an array");
            if (offset < 0 || offset > buffer.Length)
                throw new ArgumentOutOfRangeException("offset", offset, String.Format(
                    "offset {0} is outside buffer ({1} bytes): pass 0 to {1}", offset, buffer.Length));
            if (count < least || count > buffer.Length - offset)
                throw new ArgumentOutOfRangeException("count", count, String.Format(
                    "count {0} does not fit buffer ({1} bytes from offset {2}): pass {3} to {1}", count,
                    buffer.Length - offset, offset, least));
        }

        public static void Limit(int timeoutSeconds)
        {
            if (timeoutSeconds < 0)
                throw new ArgumentOutOfRangeException("timeoutSeconds", timeoutSeconds, String.Format(
                    "timeoutSeconds {0} is negative: pass 0 or more seconds", timeoutSeconds));
        }

        // A transfer's count, or the exception for -1 and -2.
        public static int Result(int result, string operation)
        {
            if (result == -2)
                throw new TimeoutException(operation + ": the time limit passed");
            if (result < 0)
                throw new OrbNetException(operation + " failed (or the peer closed)");
            return result;
        }
    }

    /// <summary>A TCP connection: made by <see cref="Connect"/> or accepted by
    /// <see cref="Listener.Accept"/>.</summary>
    /// <remarks>
    /// <para>Time limits are whole seconds; for the transfers 0 means no limit.
    /// A limit that passes throws <see cref="TimeoutException"/>; a failure, and a
    /// peer that closed, which the library reports alike, throw
    /// <see cref="OrbNetException"/>.</para>
    /// <para><see cref="Dispose"/> shuts the connection down and releases it; a second
    /// call does nothing, and any other use afterwards throws
    /// <see cref="ObjectDisposedException"/>. A connection never disposed is released by
    /// its finaliser only while the library is still in the start it was opened in:
    /// after <see cref="Library.Stop"/> (<c>OrbNetDone</c>) its socket number may have
    /// been given to another socket, so the finaliser leaks the socket and its record
    /// instead of closing it.</para>
    /// <para>One thread may receive while another sends; other uses from two threads
    /// at once are not supported.</para>
    /// </remarks>
    public sealed class Connection : IDisposable
    {
        readonly ConnectionHandle endpoint;

        Connection(ConnectionHandle endpoint) { this.endpoint = endpoint; }

        internal static Connection Take(IntPtr opened, string operation)
        {
            var endpoint = new ConnectionHandle();
            endpoint.Open(opened, operation);
            return new Connection(endpoint);
        }

        /// <summary>Connects to <paramref name="host"/> and <paramref name="port"/>
        /// (<c>OrbNetConnect</c>).</summary>
        /// <param name="host">A name or a dotted IPv4 address, at most 1023 bytes.</param>
        /// <param name="port">0 to 65535.</param>
        /// <param name="timeoutSeconds">The longest wait for the connection (0: one check);
        /// the name lookup comes before it.</param>
        /// <returns>The connection.</returns>
        /// <exception cref="TimeoutException">The limit passed.</exception>
        /// <exception cref="OrbNetException">The host does not resolve, the peer refused, or
        /// the library is not started.</exception>
        /// <exception cref="ArgumentException">An argument outside the ranges above (its
        /// <c>ParamName</c> names it).</exception>
        public static Connection Connect(string host, int port, int timeoutSeconds)
        {
            OrbNetAddr address = Calls.Address(host, port);
            Calls.Limit(timeoutSeconds);
            return Take(OrbNet.OrbNetConnect(address, timeoutSeconds), "connect to " + host + ":" + port);
        }

        /// <summary>The peer's dotted IPv4 address (<c>OrbNetGetConnectedHostName</c>).</summary>
        /// <exception cref="ObjectDisposedException">The connection is disposed.</exception>
        public string RemoteHost
        {
            get {
                var text = new StringBuilder(16);
                if (endpoint.With(GetType().FullName, handle => OrbNet.OrbNetGetConnectedHostName(handle, text)) != 1)
                    throw new OrbNetException("the peer's address could not be read");
                return text.ToString();
            }
        }

        /// <summary>One send of up to <paramref name="count"/> bytes (<c>OrbNetSend</c>).</summary>
        /// <param name="buffer">The data.</param>
        /// <param name="offset">Where in <paramref name="buffer"/> the data starts.</param>
        /// <param name="count">1 to 32768 bytes (the socket's send buffer; more fails).</param>
        /// <param name="timeoutSeconds">The limit (0: none).</param>
        /// <returns>The count sent, 1 to <paramref name="count"/>.</returns>
        /// <exception cref="TimeoutException">The limit passed.</exception>
        /// <exception cref="OrbNetException">The send failed.</exception>
        /// <exception cref="ArgumentException">An argument outside the ranges above.</exception>
        public int Send(byte[] buffer, int offset, int count, int timeoutSeconds)
        {
            Calls.Range(buffer, offset, count, 1);
            Calls.Limit(timeoutSeconds);
            return endpoint.With(GetType().FullName, handle => Calls.Result(
                OrbNet.OrbNetSend(handle, buffer, offset, (uint)count, timeoutSeconds), "send"));
        }

        /// <summary>Sends all of <paramref name="buffer"/> (<c>OrbNetSendBuffer</c>).</summary>
        /// <param name="buffer">The data.</param>
        /// <param name="timeoutSeconds">The limit for each chunk of 32768 bytes (0: none).</param>
        /// <exception cref="TimeoutException">A limit passed; how much was sent is unknown.</exception>
        /// <exception cref="OrbNetException">The send failed; how much was sent is unknown.</exception>
        /// <exception cref="ArgumentException">An argument outside the ranges above.</exception>
        public void SendAll(byte[] buffer, int timeoutSeconds)
        {
            if (buffer == null)
                throw new ArgumentNullException("buffer", "buffer is null: pass an array");
            SendAll(buffer, 0, buffer.Length, timeoutSeconds);
        }

        /// <summary>Sends <paramref name="count"/> bytes of <paramref name="buffer"/> from
        /// <paramref name="offset"/> (<c>OrbNetSendBuffer</c>).</summary>
        /// <param name="buffer">The data.</param>
        /// <param name="offset">Where in <paramref name="buffer"/> the data starts.</param>
        /// <param name="count">0 or more bytes.</param>
        /// <param name="timeoutSeconds">The limit for each chunk of 32768 bytes (0: none).</param>
        /// <exception cref="TimeoutException">A limit passed; how much was sent is unknown.</exception>
        /// <exception cref="OrbNetException">The send failed; how much was sent is unknown.</exception>
        /// <exception cref="ArgumentException">An argument outside the ranges above.</exception>
        public void SendAll(byte[] buffer, int offset, int count, int timeoutSeconds)
        {
            Calls.Range(buffer, offset, count, 0);
            Calls.Limit(timeoutSeconds);
            endpoint.With(GetType().FullName, handle => Calls.Result(
                OrbNet.OrbNetSendBuffer(handle, buffer, offset, (uint)count, timeoutSeconds), "send"));
        }

        /// <summary>One receive of up to <paramref name="count"/> bytes (<c>OrbNetRecv</c>).</summary>
        /// <param name="buffer">Where the bytes go.</param>
        /// <param name="offset">Where in <paramref name="buffer"/> they go.</param>
        /// <param name="count">1 or more bytes.</param>
        /// <param name="timeoutSeconds">The longest wait for the first byte (0: none).</param>
        /// <returns>The count received, 1 to <paramref name="count"/>.</returns>
        /// <exception cref="TimeoutException">Nothing came in time; nothing was taken from the
        /// stream.</exception>
        /// <exception cref="OrbNetException">The peer closed, or the receive failed (the library
        /// reports both alike, so an end of stream is no zero count here).</exception>
        /// <exception cref="ArgumentException">An argument outside the ranges above.</exception>
        public int Receive(byte[] buffer, int offset, int count, int timeoutSeconds)
        {
            Calls.Range(buffer, offset, count, 1);
            Calls.Limit(timeoutSeconds);
            return endpoint.With(GetType().FullName, handle => Calls.Result(
                OrbNet.OrbNetRecv(handle, buffer, offset, count, timeoutSeconds), "receive"));
        }

        /// <summary>Receives exactly <paramref name="count"/> bytes (<c>OrbNetRecvBuffer</c>).</summary>
        /// <param name="buffer">Where the bytes go.</param>
        /// <param name="offset">Where in <paramref name="buffer"/> they go.</param>
        /// <param name="count">0 or more bytes (0 returns at once).</param>
        /// <param name="timeoutSeconds">The limit for each receive in the loop (0: none).</param>
        /// <exception cref="TimeoutException">A limit passed; the bytes that came are at the
        /// start, how many is unknown, and the connection is best disposed.</exception>
        /// <exception cref="OrbNetException">The peer closed or the receive failed, as above.</exception>
        /// <exception cref="ArgumentException">An argument outside the ranges above.</exception>
        public void ReceiveExactly(byte[] buffer, int offset, int count, int timeoutSeconds)
        {
            Calls.Range(buffer, offset, count, 0);
            Calls.Limit(timeoutSeconds);
            endpoint.With(GetType().FullName, handle => count == 0 ? 0 : Calls.Result(
                OrbNet.OrbNetRecvBuffer(handle, buffer, offset, (uint)count, timeoutSeconds), "receive"));
        }

        /// <summary>Sends a return code (<c>OrbNetSendRetCode</c>: a 44-byte message, with a
        /// 10-second limit per step).</summary>
        /// <param name="code">The code.</param>
        /// <exception cref="TimeoutException">A limit passed.</exception>
        /// <exception cref="OrbNetException">The send failed.</exception>
        public void SendCode(int code)
        {
            endpoint.With(GetType().FullName, handle => Calls.Result(OrbNet.OrbNetSendRetCode(handle, code),
                "send the return code"));
        }

        /// <summary>Reads a return code (<c>OrbNetRecvRetCode</c>, with a 10-second limit per
        /// receive).</summary>
        /// <returns>The code.</returns>
        /// <exception cref="OrbNetException">Any failure, a time limit included: the library
        /// reports them all as -1, so a code of -1 throws this too.</exception>
        public int ReceiveCode()
        {
            return endpoint.With(GetType().FullName, handle => {
                int code = OrbNet.OrbNetRecvRetCode(handle);
                if (code == -1)
                    throw new OrbNetException("read the return code failed (or the code was -1)");
                return code;
            });
        }

        /// <summary>Shuts the connection down and releases it
        /// (<c>OrbNetCloseConnection</c>); a second call does nothing.</summary>
        public void Dispose() { endpoint.Dispose(); }
    }

    /// <summary>A listening TCP endpoint (<c>OrbNetServerStart</c>, backlog 5).</summary>
    /// <remarks><see cref="Dispose"/>, the finaliser and the exceptions are as for
    /// <see cref="Connection"/>; connections it accepted live on after it is
    /// disposed.</remarks>
    public sealed class Listener : IDisposable
    {
        readonly ListenerHandle endpoint = new ListenerHandle();

        Listener() { }

        /// <summary>Listens on <paramref name="host"/> and <paramref name="port"/>.</summary>
        /// <param name="host">A local address, or "" for any.</param>
        /// <param name="port">0 to 65535; 0 lets the system choose (<see cref="Port"/>).</param>
        /// <returns>The listener.</returns>
        /// <exception cref="OrbNetException">The port is taken, the host is not local, or the
        /// library is not started.</exception>
        /// <exception cref="ArgumentException">An argument outside the ranges above.</exception>
        public static Listener Listen(string host, int port)
        {
            OrbNetAddr address = Calls.Address(host, port);
            var listener = new Listener();
            listener.endpoint.Open(OrbNet.OrbNetServerStart(address), "listen on " + host + ":" + port);
            return listener;
        }

        /// <summary>The port it listens on, as the socket has it (the one the system chose
        /// for port 0).</summary>
        public int Port { get { return endpoint.LocalPort(GetType().FullName); } }

        /// <summary>Accepts one connection (<c>OrbNetServerWaitForConnection</c>).</summary>
        /// <param name="timeoutSeconds">The longest wait (0: one check).</param>
        /// <returns>The accepted connection.</returns>
        /// <exception cref="TimeoutException">None came in time.</exception>
        /// <exception cref="OrbNetException">The accept failed.</exception>
        /// <exception cref="ArgumentOutOfRangeException">A negative limit.</exception>
        public Connection Accept(int timeoutSeconds)
        {
            Calls.Limit(timeoutSeconds);
            Connection accepted = null;
            endpoint.With(GetType().FullName, handle => {
                accepted = Connection.Take(OrbNet.OrbNetServerWaitForConnection(handle, timeoutSeconds), "accept");
                return 0;
            });
            return accepted;
        }

        /// <summary>Stops listening (<c>OrbNetServerStop</c>); a second call does nothing.</summary>
        public void Dispose() { endpoint.Dispose(); }
    }

    /// <summary>A UDP endpoint that receives datagrams with their senders
    /// (<c>OrbNetServerDgStart</c>), and <see cref="Send(string, int, byte[])"/>, which sends
    /// one from a socket of its own.</summary>
    /// <remarks><see cref="Dispose"/>, the finaliser and the exceptions are as for
    /// <see cref="Connection"/>.</remarks>
    public sealed class DatagramEndpoint : IDisposable
    {
        readonly DatagramHandle endpoint = new DatagramHandle();

        DatagramEndpoint() { }

        /// <summary>Opens an endpoint bound to <paramref name="host"/> and
        /// <paramref name="port"/>.</summary>
        /// <param name="host">A local address, or "" for any.</param>
        /// <param name="port">0 to 65535; 0 lets the system choose (<see cref="Port"/>).</param>
        /// <returns>The endpoint.</returns>
        /// <exception cref="OrbNetException">The port is taken, the host is not local, or the
        /// library is not started.</exception>
        /// <exception cref="ArgumentException">An argument outside the ranges above.</exception>
        public static DatagramEndpoint Open(string host, int port)
        {
            OrbNetAddr address = Calls.Address(host, port);
            var opened = new DatagramEndpoint();
            opened.endpoint.Open(OrbNet.OrbNetServerDgStart(address), "open a datagram endpoint on " + host + ":" + port);
            return opened;
        }

        /// <summary>The port it is bound to, as the socket has it (the one the system chose
        /// for port 0).</summary>
        public int Port { get { return endpoint.LocalPort(GetType().FullName); } }

        /// <summary>Receives one datagram (<c>OrbNetDgRecv</c>).</summary>
        /// <param name="buffer">Where it goes.</param>
        /// <param name="offset">Where in <paramref name="buffer"/> it goes.</param>
        /// <param name="count">The longest datagram taken; a longer one is dropped and
        /// throws <see cref="OrbNetException"/>.</param>
        /// <param name="timeoutSeconds">The longest wait (0: one check).</param>
        /// <param name="sender">Its sender's address and port.</param>
        /// <returns>Its length (0 for an empty datagram).</returns>
        /// <exception cref="TimeoutException">None came in time.</exception>
        /// <exception cref="OrbNetException">The receive failed, or the datagram was longer
        /// than <paramref name="count"/>.</exception>
        /// <exception cref="ArgumentException">An argument outside the ranges above.</exception>
        public int Receive(byte[] buffer, int offset, int count, int timeoutSeconds, out IPEndPoint sender)
        {
            Calls.Range(buffer, offset, count, 0);
            Calls.Limit(timeoutSeconds);
            var from = new OrbNetAddr();
            int length = endpoint.With(GetType().FullName, handle => Calls.Result(
                OrbNet.OrbNetDgRecv(handle, buffer, offset, count, ref from, timeoutSeconds), "receive a datagram"));
            sender = new IPEndPoint(IPAddress.Parse(from.host), from.port);
            return length;
        }

        /// <summary>Sends <paramref name="data"/> as one datagram (<c>OrbNetDgSend</c>).</summary>
        /// <param name="host">The receiver: a name or a dotted address; "" broadcasts.</param>
        /// <param name="port">0 to 65535.</param>
        /// <param name="data">The datagram, which may be empty.</param>
        /// <exception cref="OrbNetException">The host does not resolve, or the datagram is too
        /// long for the network.</exception>
        /// <exception cref="ArgumentException">An argument outside the ranges above.</exception>
        public static void Send(string host, int port, byte[] data)
        {
            if (data == null)
                throw new ArgumentNullException("data", "data is null: pass an array");
            OrbNetAddr address = Calls.Address(host, port);
            Calls.Result(OrbNet.OrbNetDgSend(address, data, data.Length), "send a datagram to " + host + ":" + port);
        }

        /// <summary>Closes the endpoint (<c>OrbNetServerDgStop</c>); a second call does
        /// nothing.</summary>
        public void Dispose() { endpoint.Dispose(); }
    }
}
