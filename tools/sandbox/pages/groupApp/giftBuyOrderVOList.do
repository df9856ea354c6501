<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width,initial-scale=1">
<title>Ostrel商城订单</title>
<style>
body{margin:0;font-family:sans-serif;background:#f5f5f5;color:#333}
h1{font-size:18px;text-align:center;margin:18px 0 10px}
.order{background:#fff;margin:8px 10px;border-radius:6px;padding:10px 12px;font-size:13px}
.order b{display:block;font-size:14px;margin-bottom:4px}.order span{color:#999}
.order em{float:right;color:#F64141;font-style:normal}
button,a.btn{display:block;margin:10px;height:36px;line-height:36px;border:0;border-radius:4px;background:#F64141;color:#fff;
  font-size:14px;text-align:center;text-decoration:none;width:calc(100% - 20px)}
</style>
</head><body><h1>Ostrel商城订单</h1>
<div class="order"><b>蓝牙耳机<em>待收货</em></b><span>2026-11-26</span></div>
</body></html>
