<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1"><title>社区</title>
<style>body{margin:0;font-family:sans-serif}li{padding:12px;border-bottom:1px solid #eee;list-style:none}</style>
</head><body><ul><li>欢迎来到社区</li><li>话费充值经验分享</li><li>新卡激活问答</li></ul></body></html>
