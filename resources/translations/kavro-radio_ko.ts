<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>StationListLoading</name>
    <message>
        <source>The address gave a web page instead of a station list.</source>
        <translation>이 주소는 방송국 정보 리스트가 아닌 웹 페이지를 보내왔습니다.</translation>
    </message>
    <message>
        <source>Choose the station you want to hear</source>
        <translation>듣고자 하는 방송을 선택하세요</translation>
    </message>
    <message>
        <source>The station list could not be fetched from the server.<byte value="xd"/>
<byte value="xd"/>
Please try again later.</source>
        <translation>방송국 정보 리스트를 서버에서 가져오기가 실패하였습니다.<byte value="xd"/>
<byte value="xd"/>
잠시 후 다시 시도해보세요.</translation>
    </message>
</context>
<context>
    <name>StatusDisplay</name>
    <message>
        <source>stopped...</source>
        <translation>stopped...</translation>
    </message>
</context>
<context>
    <name>kavro::StationListDialog</name>
    <message>
        <source>Station list</source>
        <translation>방송국 목록</translation>
    </message>
    <message>
        <source>Address of a station list, or a file on this computer:</source>
        <translation>방송국 목록의 주소나 이 컴퓨터의 파일:</translation>
    </message>
    <message>
        <source>Choose file…</source>
        <translation>파일 선택…</translation>
    </message>
    <message>
        <source>Choose a station list</source>
        <translation>방송국 목록 선택</translation>
    </message>
    <message>
        <source>Station lists (*.txt *.cfg *.lst);;All files (*)</source>
        <translation>방송국 목록 (*.txt *.cfg *.lst);;모든 파일 (*)</translation>
    </message>
</context>
<context>
    <name>kavro::TfrmMain</name>
    <message>
        <source>Play</source>
        <translation>재생</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>정지</translation>
    </message>
    <message>
        <source>Choose a station</source>
        <translation>방송 선택</translation>
    </message>
    <message>
        <source>Minimize to the tray</source>
        <translation>최소화(트레이에 넣기)</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>프로그램 종료</translation>
    </message>
    <message>
        <source>Drag here to move the window.</source>
        <translation>여기를 드래그해서 창을 이동시키십시오.</translation>
    </message>
    <message>
        <source>&amp;Show Radio</source>
        <translation>라디오 보이기(&amp;V)</translation>
    </message>
    <message>
        <source>Reset Position</source>
        <translation>라디오 위치 초기화</translation>
    </message>
    <message>
        <source>Station list…</source>
        <translation>방송국 목록…</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>종료(&amp;X)</translation>
    </message>
</context>
<context>
    <name>kavro::TfrmSelectBrodcast</name>
    <message>
        <source>Choose a Station</source>
        <translation>방송국 선택</translation>
    </message>
    <message>
        <source>Pick a station and press Open</source>
        <translation>듣고 싶은 방송을 고르고 열기를 누르세요</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>열기</translation>
    </message>
</context>
</TS>
