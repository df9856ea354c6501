<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1">
<title>支付密码</title>
<style>body{margin:0;font-family:sans-serif;background:#fff;color:#333}h1{font-size:20px;text-align:center;margin-top:60px}p{text-align:center;color:#999;font-size:14px}</style>
</head><body><h1>支付密码</h1><p>沙盒金融页面</p></body></html>
