{ Every export through the Pascal unit, on loopback, each result checked
  against what include/orbnet.h gives, and OrbNetAddress's refusal of a
  host that does not fit; the array overloads' refusal of a size past the
  array (each raises EArgumentException naming the parameter, and the
  socket is left as it was) and their passing of 0, negative sizes and
  empty arrays to the library. Runs against the Linux library and against
  both DLLs under wine. Exits with 1 when a check fails. }
program checks;

{$IFDEF FPC}{$MODE DELPHI}{$ELSE}{$APPTYPE CONSOLE}{$ENDIF}

uses
  SysUtils, orbnet;

type
  Opener = function(address: OrbNetAddr): OrbNetHandle; cdecl;

const
  Loopback: AnsiString = '127.0.0.1';
  { 127.0.0.1 in network byte order, as the library stores it. }
  LoopbackBytes: array[0..3] of Byte = (127, 0, 0, 1);
  Dots: PAnsiChar = '....';

var
  failures: Integer = 0;

procedure Check(ok: Boolean; const what: string);
begin
  if ok then
    WriteLn(Format('%-68s ok', [what]))
  else begin
    WriteLn(Format('%-68s FAILED', [what]));
    Inc(failures);
  end;
end;

function Absent(handle: OrbNetHandle): Boolean;
begin
  Result := (handle = ORBNET_FAILED) or (handle = ORBNET_TIMED_OUT) or (handle = ORBNET_INVALID);
end;

function Text(p: PAnsiChar): AnsiString;
begin
  if p = nil then
    Result := ''
  else
    Result := AnsiString(p);
end;

{ The handle from open on the first port that is free, of 64. }
function OpenOnFreePort(open: Opener; out port: Integer): OrbNetHandle;
var
  first, i: Integer;
begin
  first := Random(12000);
  for i := 0 to 63 do begin
    port := 20000 + (first + i) mod 12000;
    Result := open(OrbNetAddress(Loopback, port));
    if not Absent(Result) then
      Exit;
  end;
  port := 0;
  Result := ORBNET_FAILED;
end;

function NetworkOrder(value: Word): Word;
var
  bytes: array[0..1] of Byte absolute Result;
begin
  bytes[0] := value shr 8;
  bytes[1] := value and $FF;
end;

procedure BeforeInit;
var
  rec: OrbNetAddr;
  long: AnsiString;
  refused: Boolean;
begin
  Check(OrbNetDone = -1, 'OrbNetDone before OrbNetInit gives -1');
  Check(OrbNetReadToFile = 0, 'OrbNetReadToFile gives 0');
  Check(OrbNetSendFile = 0, 'OrbNetSendFile gives 0');
  Check((FillAddr(@rec, PAnsiChar(Loopback), 7000) = 0) and (Text(rec.host) = Loopback) and (rec.port = 7000),
    'FillAddr fills the record (0)');
  rec.port := 5;
  Check((FillAddr(@rec, nil, 9) = 0) and (rec.port = 5), 'FillAddr with a nil host leaves the record (0)');
  Check(FillAddr(nil, PAnsiChar(Loopback), 1) = 1, 'FillAddr with a nil record gives 1');
  long := StringOfChar(AnsiChar('a'), OrbNetHostSize);
  Check((FillAddr(@rec, PAnsiChar(long), 1) = 1) and (rec.port = 5), 'FillAddr refuses 1024 characters (1)');
  refused := False;
  try
    OrbNetAddress(long, 1);
  except
    on EArgumentException do
      refused := True;
  end;
  Check(refused, 'OrbNetAddress refuses a host of 1024 bytes');
  long := StringOfChar(AnsiChar('b'), OrbNetHostSize - 1);
  rec := OrbNetAddress(long, 3);
  Check((Text(rec.host) = long) and (rec.port = 3), 'OrbNetAddress holds a host of 1023 bytes whole');
end;

procedure Lookups;
var
  sock: OrbNetSockAddr;
  name: array[0..1024] of AnsiChar;
  address: UInt32;
begin
  FillChar(sock, SizeOf(sock), $EE);
  Check((constr_name(@sock, PAnsiChar(Loopback), 80) = 1) and (sock.family = 2) and (sock.port = NetworkOrder(80))
    and CompareMem(@sock.addr, @LoopbackBytes, 4) and (sock.zero[0] = $EE), 'constr_name builds 127.0.0.1:80 (1)');
  Check((constr_name(@sock, '255.255.255.255', 80) = 0) and (sock.addr = 0), 'constr_name refuses 255.255.255.255 (0)');
  Check(constr_name(nil, PAnsiChar(Loopback), 80) = 0, 'constr_name with a nil address gives 0');
  Check((OrbNetGetFullHostName(PAnsiChar(Loopback), name) = 1) and (Text(name) <> ''),
    'OrbNetGetFullHostName names 127.0.0.1: ' + string(Text(name)));
  Check(OrbNetGetFullHostName('', name) = 0, 'OrbNetGetFullHostName refuses an empty host (0)');
  Check(OrbNetGetFullHostName(PAnsiChar(Loopback), nil) = 0, 'OrbNetGetFullHostName with a nil buffer gives 0');
  Move(LoopbackBytes, address, 4);
  Check(Text(OrbNetIP2Name(address)) <> '', 'OrbNetIP2Name names 127.0.0.1: ' + string(Text(OrbNetIP2Name(address))));
end;

procedure Streams;
var
  port, i: Integer;
  server, client, accepted: OrbNetHandle;
  peer: array[0..15] of AnsiChar;
  ip: UInt32;
  buffer: array[0..63] of AnsiChar;
  big, back: array of Byte;
begin
  server := OpenOnFreePort(OrbNetServerStart, port);
  Check(not Absent(server), Format('OrbNetServerStart listens on 127.0.0.1:%d', [port]));
  Check(OrbNetServerWaitForConnection(server, 0) = ORBNET_TIMED_OUT,
    'OrbNetServerWaitForConnection with none waiting gives ORBNET_TIMED_OUT');
  client := OrbNetConnect(OrbNetAddress(Loopback, port), 5);
  Check(not Absent(client) and (client^.address.port = NetworkOrder(port)), 'OrbNetConnect connects');
  accepted := OrbNetServerWaitForConnection(server, 5);
  Check(not Absent(accepted), 'OrbNetServerWaitForConnection accepts');
  Check((OrbNetGetConnectedHostName(accepted, peer) = 1) and (Text(peer) = Loopback),
    'OrbNetGetConnectedHostName gives 127.0.0.1 (1)');
  Check(OrbNetGetConnectedHostName(ORBNET_INVALID, peer) = 0, 'OrbNetGetConnectedHostName of an absent handle gives 0');
  Check((OrbNetGetConnectedHostIP(accepted, @ip) = 1) and CompareMem(@ip, @LoopbackBytes, 4),
    'OrbNetGetConnectedHostIP gives 127.0.0.1 in network order (1)');
  Check(OrbNetGetConnectedHostIP(accepted, nil) = 0, 'OrbNetGetConnectedHostIP with a nil out gives 0');

  { A string constant lies in read-only memory: a receive into it fails
    (the system refuses the write) and takes nothing from the stream. }
  Check(OrbNetSend(client, 'WXYZ', 4, 5) = 4, 'OrbNetSend sends 4 bytes (4)');
  Check(OrbNetRecv(accepted, Dots, 4, 5) = -1, 'OrbNetRecv into a string constant gives -1');
  Check((Dots[0] = '.') and (Dots[1] = '.') and (Dots[2] = '.') and (Dots[3] = '.'),
    'and writes nothing into it');
  Check((OrbNetRecvBuffer(accepted, buffer, 4, 5) = 4) and CompareMem(@buffer[0], PAnsiChar('WXYZ'), 4),
    'the 4 bytes are still there');
  Check(OrbNetSend(client, 'abc', 3, 5) = 3, 'OrbNetSend sends 3 bytes (3)');
  Check(OrbNetRecvBuffer(accepted, buffer, 3, 5) = 3, 'OrbNetRecvBuffer receives them (3)');
  Check(CompareMem(@buffer[0], PAnsiChar('abc'), 3), 'the bytes are the ones sent');
  Check(OrbNetSend(client, 'abc', 0, 5) = -1, 'OrbNetSend of 0 bytes gives -1');
  SetLength(big, 40000);
  Check(OrbNetSend(client, @big[0], 32769, 5) = -1, 'OrbNetSend of 32769 bytes gives -1, nothing sent');
  Check(OrbNetSendBuffer(client, nil, 0, 5) = -1, 'OrbNetSendBuffer of nil data gives -1, even for 0 bytes');
  Check(OrbNetSendBuffer(client, @big[0], 0, 5) = 0, 'OrbNetSendBuffer of 0 bytes gives 0');
  Check(OrbNetRecv(accepted, buffer, 4, 1) = -2, 'OrbNetRecv with nothing sent gives -2 after its limit');
  for i := 0 to High(big) do
    big[i] := i mod 251;
  Check(OrbNetSendBuffer(client, @big[0], Length(big), 5) = Length(big), 'OrbNetSendBuffer sends 40000 bytes');
  SetLength(back, Length(big));
  i := OrbNetRecv(accepted, @back[0], 1000, 5);
  Check((i >= 1) and (i <= 1000), Format('OrbNetRecv receives 1 to size bytes (%d of 1000)', [i]));
  if i < 1 then
    i := 0;
  Check(OrbNetRecvBuffer(accepted, @back[i], Length(back) - i, 5) = Length(back) - i,
    'OrbNetRecvBuffer receives the rest');
  Check(CompareMem(@big[0], @back[0], Length(big)), 'the 40000 bytes are the ones sent');
  Check(OrbNetRecv(accepted, buffer, 0, 5) = -1, 'OrbNetRecv of size 0 gives -1');
  Check(OrbNetRecvBuffer(accepted, buffer, 0, 5) = -1, 'OrbNetRecvBuffer of size 0 gives -1');
  Check(OrbNetRecv(ORBNET_INVALID, buffer, 4, 1) = -1, 'OrbNetRecv on an absent handle gives -1');

  Check(OrbNetSendRetCode(accepted, 42) = 40, 'OrbNetSendRetCode sends code 42 (40)');
  Check(OrbNetRecvRetCode(client) = 42, 'OrbNetRecvRetCode reads 42');
  Check(OrbNetSendRetCode(ORBNET_FAILED, 1) = -1, 'OrbNetSendRetCode on an absent handle gives -1');
  Check(OrbNetRecvRetCode(ORBNET_TIMED_OUT) = -1, 'OrbNetRecvRetCode on an absent handle gives -1');

  OrbNetCloseConnection(client);
  Check(OrbNetRecv(accepted, Dots, 4, 5) = -1, 'OrbNetRecv after the peer closed gives -1');
  OrbNetCloseConnection(accepted);
  OrbNetServerStop(server);
  { Release operations ignore absent handles. }
  OrbNetCloseConnection(ORBNET_INVALID);
  OrbNetServerStop(ORBNET_TIMED_OUT);
  OrbNetServerDgStop(ORBNET_FAILED);
  Check(True, 'the release operations ignore absent handles');
end;

type
  Sized = record
    c, a, dg: OrbNetHandle;
    target: OrbNetAddr;
    eight, empty: TBytes;
    two: array[0..1] of Byte;
    fifteen: array[0..14] of AnsiChar;
    nine: array[0..8] of AnsiChar;
  end;

const
  { Each array overload with a size one past its array (or an out-buffer
    one short), and the parameter the refusal names. }
  Refusals: array[0..13] of record what, parameter: string; end = (
    (what: 'OrbNetRecv, size 9 into 8 bytes'; parameter: 'size'),
    (what: 'OrbNetRecv, size 8 into a slice of 7'; parameter: 'size'),
    (what: 'OrbNetRecvBuffer, size 9 into 8 bytes'; parameter: 'size'),
    (what: 'OrbNetRecvBuffer, size UInt32(-1)'; parameter: 'size'),
    (what: 'OrbNetSend, length 3 of 2 bytes'; parameter: 'length'),
    (what: 'OrbNetSendBuffer, length 3 of 2 bytes'; parameter: 'length'),
    (what: 'OrbNetSendBuffer, length 1 of an empty TBytes'; parameter: 'length'),
    (what: 'OrbNetSendBuffer, length 9 of a TBytes of 8'; parameter: 'length'),
    (what: 'OrbNetDgRecv, size 9 into 8 bytes'; parameter: 'size'),
    (what: 'OrbNetDgSend, length 3 of 2 bytes'; parameter: 'length'),
    (what: 'OrbNetDgSend, length 2 of an empty TBytes'; parameter: 'length'),
    (what: 'OrbNetDgSend, length 9 of a TBytes of 8'; parameter: 'length'),
    (what: 'OrbNetGetConnectedHostName, 15 bytes'; parameter: 'output'),
    (what: 'OrbNetGetFullHostName, 9 bytes for 127.0.0.1'; parameter: 'output'));

procedure Refusal(var s: Sized; index: Integer);
var
  minus: Int32;
begin
  minus := -1;
  case index of
    0: OrbNetRecv(s.a, s.eight, 9, 5);
    1: OrbNetRecv(s.a, s.eight[1..7], 8, 5);
    2: OrbNetRecvBuffer(s.a, s.eight, 9, 5);
    3: OrbNetRecvBuffer(s.a, s.eight, UInt32(minus), 5);
    4: OrbNetSend(s.c, s.two, 3, 5);
    5: OrbNetSendBuffer(s.c, s.two, 3, 5);
    6: OrbNetSendBuffer(s.c, s.empty, 1, 5);
    7: OrbNetSendBuffer(s.c, s.eight, 9, 5);
    8: OrbNetDgRecv(s.dg, s.eight, 9, nil, 5);
    9: OrbNetDgSend(s.target, s.two, 3);
    10: OrbNetDgSend(s.target, s.empty, 2);
    11: OrbNetDgSend(s.target, s.eight, 9);
    12: OrbNetGetConnectedHostName(s.a, s.fifteen);
    13: OrbNetGetFullHostName('127.0.0.1', s.nine);
  end;
end;

function Bytes(const b: array of Byte; count: Integer): AnsiString;
begin
  SetLength(Result, count);
  if count > 0 then
    Move(b[0], Result[1], count);
end;

procedure Sizes;
var
  s: Sized;
  port, dgPort, i: Integer;
  server: OrbNetHandle;
  message: string;
  name: array[0..15] of AnsiChar;
  full: array[0..9] of AnsiChar;
begin
  server := OpenOnFreePort(OrbNetServerStart, port);
  s.c := OrbNetConnect(OrbNetAddress(Loopback, port), 5);
  s.a := OrbNetServerWaitForConnection(server, 5);
  s.dg := OpenOnFreePort(OrbNetServerDgStart, dgPort);
  s.target := OrbNetAddress(Loopback, dgPort);
  SetLength(s.eight, 8);
  s.empty := nil;
  s.two[0] := Ord('n');
  s.two[1] := Ord('o');
  Check(not Absent(s.c) and not Absent(s.a) and not Absent(s.dg), 'a connection and a datagram endpoint for the arrays');
  { Data waits on both sides: a refused call must leave it there. }
  Check((OrbNetSend(s.c, 'abcd', 4, 5) = 4) and (OrbNetDgSend(s.target, PAnsiChar('dgram'), 5) = 5),
    'data waits for the receives');
  for i := Low(Refusals) to High(Refusals) do begin
    message := '';
    try
      Refusal(s, i);
    except
      on e: EArgumentException do
        message := e.Message;
    end;
    Check(Pos(Refusals[i].parameter + ':', message) = 1, Refusals[i].what + ' is refused (' + Refusals[i].parameter + ')');
    if i = 0 then
      Check(Pos('size: 9 is more than the 8 bytes of buffer: pass at most 8', message) = 1,
        'the refusal says what was passed and what to pass');
  end;
  Check((OrbNetRecvBuffer(s.a, s.eight[2..7], 4, 5) = 4) and (Bytes(s.eight[2..5], 4) = 'abcd'),
    'the refused receives took nothing: abcd arrives whole, into a slice');
  Check((OrbNetDgRecv(s.dg, s.eight, 8, nil, 5) = 5) and (Bytes(s.eight, 5) = 'dgram'), 'and the datagram waits');
  Check((OrbNetSend(s.c, s.two, 2, 5) = 2) and (OrbNetRecvBuffer(s.a, s.eight, 2, 5) = 2) and (Bytes(s.eight, 2) = 'no')
    and (OrbNetRecv(s.a, s.eight, 8, 1) = -2), 'the refused sends sent nothing: only the 2 bytes sent after arrive');
  Check(OrbNetDgRecv(s.dg, s.eight, 8, nil, 0) = -2, 'and no datagram was sent');

  { 0, negative sizes and empty arrays reach the library. }
  Check((OrbNetSendBuffer(s.c, s.empty, 0, 5) = -1) and (OrbNetSendBuffer(s.c, s.two, 0, 5) = 0),
    'OrbNetSendBuffer: an empty TBytes (nil) gives -1 for 0 bytes, 0 bytes of an array 0');
  Check(OrbNetSend(s.c, s.two, 0, 5) = -1, 'OrbNetSend: a length of 0 gives -1');
  Check((OrbNetRecv(s.a, s.eight, 0, 5) = -1) and (OrbNetRecv(s.a, s.eight, -1, 5) = -1) and
    (OrbNetRecv(s.a, s.empty, 0, 5) = -1), 'OrbNetRecv: size 0 and -1, and an empty TBytes, give -1');
  Check(OrbNetRecvBuffer(s.a, s.eight, 0, 5) = -1, 'OrbNetRecvBuffer: size 0 gives -1');
  Check((OrbNetDgSend(s.target, s.empty, 0) = 0) and (OrbNetDgRecv(s.dg, s.eight, 8, nil, 5) = 0),
    'OrbNetDgSend: an empty TBytes of length 0 sends an empty datagram');
  Check(OrbNetDgSend(s.target, s.two, -1) = -1, 'OrbNetDgSend: length -1 gives -1');
  Check((OrbNetDgRecv(s.dg, s.eight, -1, nil, 0) = -1) and (OrbNetDgRecv(s.dg, s.empty, 0, nil, 0) = -1),
    'OrbNetDgRecv: size -1 and an empty TBytes give -1');
  Check((OrbNetGetConnectedHostName(s.a, name) = 1) and (Text(name) = Loopback),
    'OrbNetGetConnectedHostName into 16 bytes');
  Check((OrbNetGetFullHostName(PAnsiChar(Loopback), full) = 1) and (Text(full) <> ''),
    'OrbNetGetFullHostName into 10 bytes for 127.0.0.1');
  Check((OrbNetSendBuffer(s.c, [7, 8, 9], 3, 5) = 3) and (OrbNetRecvBuffer(s.a, s.eight, 3, 5) = 3) and
    (s.eight[0] = 7) and (s.eight[2] = 9), 'an open array constructor is sent whole');
  OrbNetCloseConnection(s.c);
  OrbNetCloseConnection(s.a);
  OrbNetServerStop(server);
  OrbNetServerDgStop(s.dg);
end;

procedure Datagrams;
var
  port: Integer;
  receiver: OrbNetHandle;
  target, sender: OrbNetAddr;
  buffer: array[0..63] of AnsiChar;
begin
  receiver := OpenOnFreePort(OrbNetServerDgStart, port);
  Check(not Absent(receiver), Format('OrbNetServerDgStart opens 127.0.0.1:%d', [port]));
  target := OrbNetAddress(Loopback, port);
  Check(OrbNetDgRecv(receiver, buffer, SizeOf(buffer), @sender, 0) = -2, 'OrbNetDgRecv with none waiting gives -2');
  Check(OrbNetDgSend(target, PAnsiChar('ping'), 4) = 4, 'OrbNetDgSend sends 4 bytes (4)');
  Check((OrbNetDgRecv(receiver, buffer, SizeOf(buffer), @sender, 5) = 4) and CompareMem(@buffer[0], PAnsiChar('ping'), 4),
    'OrbNetDgRecv receives them (4)');
  Check((Text(sender.host) = Loopback) and (sender.port > 0) and (sender.port < 65536),
    Format('the sender is %s:%d', [string(Text(sender.host)), sender.port]));
  Check(OrbNetDgSend(target, nil, 0) = 0, 'OrbNetDgSend of an empty datagram gives 0');
  Check(OrbNetDgRecv(receiver, buffer, SizeOf(buffer), nil, 5) = 0, 'OrbNetDgRecv receives it (0)');
  Check(OrbNetDgSend(target, nil, 4) = -1, 'OrbNetDgSend of nil data with a length gives -1');
  Check(OrbNetDgSend(target, PAnsiChar('ping'), -1) = -1, 'OrbNetDgSend of a negative length gives -1');
  Check(OrbNetDgSend(target, PAnsiChar('too long'), 8) = 8, 'OrbNetDgSend sends 8 bytes');
  Check(OrbNetDgRecv(receiver, buffer, 4, nil, 5) = -1, 'OrbNetDgRecv of a longer datagram gives -1');
  Check(OrbNetDgRecv(receiver, buffer, SizeOf(buffer), nil, 0) = -2, 'and drops it');
  OrbNetServerDgStop(receiver);
end;

begin
  Randomize;
  BeforeInit;
  Check(OrbNetInit = 1, 'OrbNetInit starts the socket layer (1)');
  Lookups;
  Streams;
  Datagrams;
  Sizes;
  Check(OrbNetDone = 0, 'OrbNetDone stops it (0)');
  Check(OrbNetDone = -1, 'a second OrbNetDone gives -1');
  if failures > 0 then begin
    WriteLn(Format('%d checks failed', [failures]));
    Halt(1);
  end;
  WriteLn('every check passed');
end.
