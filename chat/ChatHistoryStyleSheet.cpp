// The style sheet that turns a chat history file into an HTML table: the
// texts grouped by conversation, oldest first, every other conversation
// striped.
#include "chat/ChatHistoryFile.h"

std::string CChatHistoryFile::StyleSheetText() {
    return R"xsl(<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:output method="html" encoding="UTF-8" indent="no"/>
<xsl:variable name="ColumnHeader_Date">Date</xsl:variable>
<xsl:variable name="ColumnHeader_Time">Time</xsl:variable>
<xsl:variable name="ColumnHeader_From">From</xsl:variable>
<xsl:variable name="ColumnHeader_To">To</xsl:variable>
<xsl:variable name="ColumnHeader_Message">Message</xsl:variable>
<xsl:variable name="TableStyle">font-family:Verdana; font-size:67%; text-align:left; vertical-align:top; table-layout:fixed</xsl:variable>
<xsl:variable name="GutterStyle">width:2ex</xsl:variable>
<xsl:variable name="HeaderStyle">border-bottom:1 solid black</xsl:variable>
<xsl:variable name="UseZebraStripe">1</xsl:variable>
<xsl:variable name="ZebraStripeStyle">background-color:#e0edff</xsl:variable>
<xsl:variable name="MostRecentSessionFirst">0</xsl:variable>
<xsl:template match="Log">
<html dir="ltr">
<head><title>Message Log for <xsl:value-of select="@Username"/></title></head>
<body style="margin:0">
<table id="BodyTable" style="{$TableStyle}" cellspacing="0">
<col style="width:16ex"/><col style="{$GutterStyle}"/>
<col style="width:16ex"/><col style="{$GutterStyle}"/>
<col style="width:30ex"/><col style="{$GutterStyle}"/>
<col style="width:30ex"/><col style="{$GutterStyle}"/>
<col style="width:100ex"/>
<thead>
<tr>
<th style="{$HeaderStyle}"><xsl:value-of select="$ColumnHeader_Date"/></th><th/>
<th style="{$HeaderStyle}"><xsl:value-of select="$ColumnHeader_Time"/></th><th/>
<th style="{$HeaderStyle}"><xsl:value-of select="$ColumnHeader_From"/></th><th/>
<th style="{$HeaderStyle}"><xsl:value-of select="$ColumnHeader_To"/></th><th/>
<th style="{$HeaderStyle}"><xsl:value-of select="$ColumnHeader_Message"/></th>
</tr>
</thead>
<tbody>
<xsl:apply-templates select="Message">
<xsl:sort select="@HistoryID" data-type="number" order="ascending"/>
</xsl:apply-templates>
</tbody>
</table>
</body>
</html>
</xsl:template>
<xsl:template match="Message">
<tr>
<xsl:if test="$UseZebraStripe = 1 and (@HistoryID mod 2) = 1">
<xsl:attribute name="style"><xsl:value-of select="$ZebraStripeStyle"/></xsl:attribute>
</xsl:if>
<td><xsl:value-of select="@Date"/></td><td/>
<td><xsl:value-of select="@Time"/></td><td/>
<td><xsl:apply-templates select="From/User"/></td><td/>
<td><xsl:apply-templates select="To/User"/></td><td/>
<td><span style="{Text/@Style}"><xsl:value-of select="Text"/></span></td>
</tr>
</xsl:template>
<xsl:template match="User">
<xsl:if test="position() &gt; 1">, </xsl:if>
<xsl:value-of select="@DisplayName"/>
</xsl:template>
</xsl:stylesheet>
)xsl";
}
