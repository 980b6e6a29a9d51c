{ Prints the records' sizes, their fields' offsets and sizes, the handle
  values and the functions as the unit declares them, in the form of
  hosts/layout.c, for the test to compare with the C header's. Taking each
  function's address makes the program fail to build when the unit lacks
  one, and to start when the library does. }
program layout;

{$IFDEF FPC}{$MODE DELPHI}{$ELSE}{$APPTYPE CONSOLE}{$ENDIF}

uses
  orbnet;

procedure Size(const name: string; value: NativeUInt);
begin
  WriteLn('size ', name, ' ', value);
end;

procedure Field(const name: string; field: Pointer; size: NativeUInt);
begin
  WriteLn('offset ', name, ' ', NativeUInt(field));
  WriteLn('size ', name, ' ', size);
end;

procedure Value(const name: string; value: Int64);
begin
  WriteLn('value ', name, ' ', value);
end;

procedure Fn(const name: string; entry: Pointer);
begin
  if entry <> nil then
    WriteLn('function ', name);
end;

begin
  { A field's address in a record at address 0 is its offset. }
  Size('OrbNetAddr', SizeOf(OrbNetAddr));
  Field('OrbNetAddr.host', @POrbNetAddr(nil)^.host, SizeOf(POrbNetAddr(nil)^.host));
  Field('OrbNetAddr.port', @POrbNetAddr(nil)^.port, SizeOf(POrbNetAddr(nil)^.port));
  Size('OrbNetSockAddr', SizeOf(OrbNetSockAddr));
  Field('OrbNetSockAddr.family', @POrbNetSockAddr(nil)^.family, SizeOf(POrbNetSockAddr(nil)^.family));
  Field('OrbNetSockAddr.port', @POrbNetSockAddr(nil)^.port, SizeOf(POrbNetSockAddr(nil)^.port));
  Field('OrbNetSockAddr.addr', @POrbNetSockAddr(nil)^.addr, SizeOf(POrbNetSockAddr(nil)^.addr));
  Field('OrbNetSockAddr.zero', @POrbNetSockAddr(nil)^.zero, SizeOf(POrbNetSockAddr(nil)^.zero));
  Size('OrbNetEndpoint', SizeOf(OrbNetEndpoint));
  Field('OrbNetEndpoint.address', @OrbNetHandle(nil)^.address, SizeOf(OrbNetHandle(nil)^.address));
  Field('OrbNetEndpoint.socket', @OrbNetHandle(nil)^.socket, SizeOf(OrbNetHandle(nil)^.socket));
  Value('ORBNET_FAILED', NativeInt(ORBNET_FAILED));
  Value('ORBNET_TIMED_OUT', NativeInt(ORBNET_TIMED_OUT));
  Value('ORBNET_INVALID', NativeInt(ORBNET_INVALID));
  Value('ORBNET_NO_SOCKET', ORBNET_NO_SOCKET);
  Fn('OrbNetInit', @OrbNetInit);
  Fn('OrbNetDone', @OrbNetDone);
  Fn('OrbNetReadToFile', @OrbNetReadToFile);
  Fn('OrbNetSendFile', @OrbNetSendFile);
  Fn('FillAddr', @FillAddr);
  Fn('constr_name', @constr_name);
  Fn('OrbNetGetFullHostName', @OrbNetGetFullHostName);
  Fn('OrbNetIP2Name', @OrbNetIP2Name);
  Fn('OrbNetGetConnectedHostName', @OrbNetGetConnectedHostName);
  Fn('OrbNetGetConnectedHostIP', @OrbNetGetConnectedHostIP);
  Fn('OrbNetConnect', @OrbNetConnect);
  Fn('OrbNetServerStart', @OrbNetServerStart);
  Fn('OrbNetServerWaitForConnection', @OrbNetServerWaitForConnection);
  Fn('OrbNetServerStop', @OrbNetServerStop);
  Fn('OrbNetCloseConnection', @OrbNetCloseConnection);
  Fn('OrbNetRecv', @OrbNetRecv);
  Fn('OrbNetRecvBuffer', @OrbNetRecvBuffer);
  Fn('OrbNetSend', @OrbNetSend);
  Fn('OrbNetSendBuffer', @OrbNetSendBuffer);
  Fn('OrbNetSendRetCode', @OrbNetSendRetCode);
  Fn('OrbNetRecvRetCode', @OrbNetRecvRetCode);
  Fn('OrbNetServerDgStart', @OrbNetServerDgStart);
  Fn('OrbNetDgRecv', @OrbNetDgRecv);
  Fn('OrbNetDgSend', @OrbNetDgSend);
  Fn('OrbNetServerDgStop', @OrbNetServerDgStop);
end.
