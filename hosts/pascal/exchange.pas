{ One whole exchange through orbnet from Pascal, on loopback: a listener
  and a client, the request sent with OrbNetSendBuffer, a return code
  answered and read, a datagram received with its sender, every endpoint
  released. Exits with 1 when a step fails.

  The listening and datagram records keep port 0 as given, so the sample
  cannot learn a port the system chose: it takes fixed ports below the
  Linux ephemeral range (32768 and up), from a random start, moving on
  while one is taken. }
program exchange;

{$IFDEF FPC}{$MODE DELPHI}{$ELSE}{$APPTYPE CONSOLE}{$ENDIF}

uses
  SysUtils, orbnet;

type
  EStepFailed = class(Exception);
  Opener = function(address: OrbNetAddr): OrbNetHandle; cdecl;

const
  Loopback: AnsiString = '127.0.0.1';
  Request: AnsiString = 'GET status of job 42';
  Datagram: AnsiString = 'job 42 done';
  Answer = 7;

var
  server, client, accepted, receiver: OrbNetHandle;

procedure Step(ok: Boolean; const what: string);
begin
  if ok then
    WriteLn(Format('%-52s ok', [what]))
  else begin
    WriteLn(Format('%-52s FAILED', [what]));
    raise EStepFailed.Create(what);
  end;
end;

function Absent(handle: OrbNetHandle): Boolean;
begin
  Result := (handle = ORBNET_FAILED) or (handle = ORBNET_TIMED_OUT) or (handle = ORBNET_INVALID);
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

{ A 16-bit value as it is held in network byte order. }
function NetworkOrder(value: Word): Word;
var
  bytes: array[0..1] of Byte absolute Result;
begin
  bytes[0] := value shr 8;
  bytes[1] := value and $FF;
end;

procedure StreamExchange;
var
  port, code: Integer;
  named: Boolean;
  peer: array[0..15] of AnsiChar;
  received: array[0..63] of AnsiChar;
begin
  server := OpenOnFreePort(OrbNetServerStart, port);
  Step(not Absent(server), Format('server listens on 127.0.0.1:%d', [port]));

  client := OrbNetConnect(OrbNetAddress(Loopback, port), 5);
  Step(not Absent(client), 'client connects within 5 seconds');
  Step((client^.address.family = 2) and (client^.address.port = NetworkOrder(port)) and
    (client^.socket <> ORBNET_NO_SOCKET), 'client''s record holds the port and a socket');

  accepted := OrbNetServerWaitForConnection(server, 5);
  Step(not Absent(accepted), 'server accepts the connection');
  named := OrbNetGetConnectedHostName(accepted, peer) = 1;
  Step(named and (AnsiString(PAnsiChar(@peer[0])) = Loopback), 'the peer is ' + string(AnsiString(PAnsiChar(@peer[0]))));

  Step(OrbNetSendBuffer(client, PAnsiChar(Request), Length(Request), 5) = Length(Request),
    Format('client sends its request (%d bytes)', [Length(Request)]));
  Step((OrbNetRecvBuffer(accepted, received, Length(Request), 5) = Length(Request)) and
    CompareMem(@received[0], PAnsiChar(Request), Length(Request)), 'server reads the whole request');
  Step(OrbNetSendRetCode(accepted, Answer) = 40, Format('server answers with return code %d', [Answer]));
  code := OrbNetRecvRetCode(client);
  Step(code = Answer, Format('client reads the return code: %d', [code]));
end;

procedure DatagramExchange;
var
  port, size: Integer;
  received: array[0..63] of AnsiChar;
  sender: OrbNetAddr;
begin
  receiver := OpenOnFreePort(OrbNetServerDgStart, port);
  Step(not Absent(receiver), Format('datagram endpoint on 127.0.0.1:%d', [port]));
  Step(OrbNetDgSend(OrbNetAddress(Loopback, port), PAnsiChar(Datagram), Length(Datagram)) = Length(Datagram),
    Format('a datagram is sent to it (%d bytes)', [Length(Datagram)]));
  size := OrbNetDgRecv(receiver, received, SizeOf(received), @sender, 5);
  Step((size = Length(Datagram)) and CompareMem(@received[0], PAnsiChar(Datagram), size),
    'it is received within 5 seconds');
  Step((AnsiString(PAnsiChar(@sender.host[0])) = Loopback) and (sender.port > 0) and (sender.port < 65536),
    Format('its sender is %s:%d', [string(AnsiString(PAnsiChar(@sender.host[0]))), sender.port]));
end;

var
  failed: Boolean;
begin
  Randomize;
  Step(OrbNetInit = 1, 'start the socket layer');
  failed := False;
  try
    try
      StreamExchange;
      DatagramExchange;
    except
      on EStepFailed do
        failed := True;
    end;
  finally
    { The release operations ignore absent handles. }
    OrbNetCloseConnection(client);
    OrbNetCloseConnection(accepted);
    OrbNetServerStop(server);
    OrbNetServerDgStop(receiver);
    WriteLn('every endpoint released');
  end;
  if OrbNetDone <> 0 then begin
    WriteLn(Format('%-52s FAILED', ['stop the socket layer']));
    failed := True;
  end else
    WriteLn(Format('%-52s ok', ['stop the socket layer']));
  if failed then
    Halt(1);
  WriteLn('exchange complete');
end.
